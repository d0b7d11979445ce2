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

// quarn-cli install-version <version id> [instance id]: installs a game version as a launch
// would, printing its "install:progress" events; the last line is a summary of the version.
int install_version(std::span<const std::string_view> args);

// quarn-cli ensure-java <component> <major version> [instance id]: finds or downloads the Java
// for that requirement; the last line is {"java": <executable>, "major": <its major version>}.
int ensure_java(std::span<const std::string_view> args);

}  // namespace quarn::cli
