// quarn-cli: runs the launcher's commands without a window, through the real dispatcher and
// the real application state (the same data root as the launcher).

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "subcommands.hpp"

namespace {

struct Subcommand {
  std::string_view name;
  std::string_view usage;
  int (*run)(std::span<const std::string_view>);
};

// Adding a subcommand: a function in subcommands.hpp, its own file, and one row here.
constexpr Subcommand kSubcommands[] = {
    {"invoke", "invoke <command> ['<json args>']   run one command, print the reply and its events",
     quarn::cli::invoke},
    {"batch", "batch < commands                   run one command per line of standard input in one process",
     quarn::cli::batch},
    {"install-version", "install-version <id> [instance]  install a game version, print its progress events",
     quarn::cli::install_version},
    {"ensure-java", "ensure-java <component> <major> [instance]  find or download a Java, print its events",
     quarn::cli::ensure_java},
};

int usage() {
  std::fprintf(stderr, "usage: quarn-cli <subcommand> ...\n");
  for (const auto& s : kSubcommands) std::fprintf(stderr, "  quarn-cli %.*s\n", int(s.usage.size()), s.usage.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quarn::platform::show_utf8_in_console();
  const std::vector<std::string> arguments = quarn::platform::utf8_arguments(argc, argv);
  std::vector<std::string_view> words(arguments.begin(), arguments.end());
  if (words.empty()) return usage();
  for (const auto& s : kSubcommands)
    if (words[0] == s.name) return s.run(std::span(words).subspan(1));
  std::fprintf(stderr, "quarn-cli: unknown subcommand `%.*s`\n", int(words[0].size()), words[0].data());
  return usage();
}
