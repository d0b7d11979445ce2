#include <charconv>
#include <cstdio>

#include "commands/results.hpp"
#include "core/paths.hpp"
#include "java/ensure_java.hpp"
#include "session.hpp"
#include "subcommands.hpp"
#include "versions/install/install_version.hpp"

namespace quarn::cli {

namespace {

// The reporter's instance id when none is given: the events then still say who sent them.
constexpr std::string_view kDefaultInstance = "quarn-cli";

}  // namespace

int install_version(std::span<const std::string_view> args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: quarn-cli install-version <version id> [instance id]\n");
    return 2;
  }
  std::string id(args[0]);
  std::string instance(args.size() == 2 ? args[1] : kDefaultInstance);
  Session session;
  const auto& state = session.state();
  auto meta = Runtime::shared().block_on(
      quarn::install_version(*state.http, *state.root, id, ProgressReporter(session.handle(), instance)));
  if (!meta) return session.finish(error_reply(meta.error()));
  auto java = required_java(*meta);
  Json out = Json::object();
  out["id"] = meta->id;
  out["type"] = meta->type;
  out["mainClass"] = meta->main_class;
  out["javaVersion"] = Json{{"component", java.component}, {"majorVersion", java.major_version}};
  return session.finish(CommandReply{true, to_compact(out)});
}

int ensure_java(std::span<const std::string_view> args) {
  std::uint32_t major = 0;
  bool major_ok = false;
  if (args.size() >= 2 && args.size() <= 3 && !args[1].empty()) {
    // Every character a digit and the number within range: 4294967296 is no major version.
    auto [end, ec] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), major);
    major_ok = ec == std::errc{} && end == args[1].data() + args[1].size();
  }
  if (!major_ok) {
    std::fprintf(stderr, "usage: quarn-cli ensure-java <component> <major version> [instance id]\n");
    return 2;
  }
  std::string instance(args.size() == 3 ? args[2] : kDefaultInstance);
  Session session;
  const auto& state = session.state();
  auto java = Runtime::shared().block_on(quarn::ensure_java(*state.http, *state.root,
                                                            JavaVersionRef{std::string(args[0]), major},
                                                            ProgressReporter(session.handle(), instance)));
  if (!java) return session.finish(error_reply(java.error()));
  Json out{{"java", path_to_utf8(java->executable)}, {"major", java->major}};
  return session.finish(CommandReply{true, to_compact(out)});
}

}  // namespace quarn::cli
