#pragma once
// One function per subcommand of quarn-cli. Each gets the words after its own name and returns
// the process's exit status; usage errors print to standard error and return 2.

#include <span>
#include <string_view>

namespace quarn::cli {

// quarn-cli invoke <command> ['<json args>']
int invoke(std::span<const std::string_view> args);

}  // namespace quarn::cli
