#include <cstdio>
#include <iostream>

#include "session.hpp"
#include "subcommands.hpp"

namespace quarn::cli {

namespace {

std::optional<Json> parse_args(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) {
    std::fprintf(stderr, "quarn-cli: the arguments are not JSON: %s\n", parsed.error().c_str());
    return std::nullopt;
  }
  return std::move(*parsed);
}

}  // namespace

int invoke(std::span<const std::string_view> args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: quarn-cli invoke <command> ['<json args>']\n");
    return 2;
  }
  Json payload = Json::object();
  if (args.size() == 2) {
    auto parsed = parse_args(args[1]);
    if (!parsed) return 2;
    payload = std::move(*parsed);
  }
  Session session;
  return session.finish(session.run(std::string(args[0]), std::move(payload)));
}

int batch(std::span<const std::string_view> args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: quarn-cli batch < commands   (one \"<command> ['<json args>']\" per line)\n");
    return 2;
  }
  // Read every line first: a malformed script is refused before anything runs.
  std::vector<std::pair<std::string, Json>> calls;
  for (std::string line; std::getline(std::cin, line);) {
    auto start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    auto space = line.find(' ');
    Json payload = Json::object();
    if (space != std::string::npos) {
      auto parsed = parse_args(std::string_view(line).substr(space + 1));
      if (!parsed) return 2;
      payload = std::move(*parsed);
    }
    calls.emplace_back(line.substr(0, space), std::move(payload));
  }
  Session session;
  bool all_ok = true;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    auto reply = session.run(std::move(calls[i].first), std::move(calls[i].second));
    all_ok = all_ok && reply.ok;
    if (i + 1 == calls.size()) return session.finish(reply) == 0 && all_ok ? 0 : 1;
    session.print_reply(reply);
  }
  return session.finish(CommandReply{true, "null"});
}

}  // namespace quarn::cli
