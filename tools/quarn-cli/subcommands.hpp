#pragma once
// One function per subcommand of quarn-cli. Each gets the words after its own name and returns
// the process's exit status; usage errors print to standard error and return 2.

#include <span>
#include <string_view>

namespace quarn::cli {

// quarn-cli invoke <command> ['<json args>']
int invoke(std::span<const std::string_view> args);

// quarn-cli batch < file: one "<command> ['<json args>']" per line, run one after the other in
// one process (so state that lives in memory, like a pending sign-in, carries over). Each reply
// is a line; the exit status is 1 when any command failed.
int batch(std::span<const std::string_view> args);

}  // namespace quarn::cli
