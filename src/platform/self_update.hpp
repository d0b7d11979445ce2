#pragma once
// What the self-update needs of the system: where the running program is, which build of the
// maker's version file fits this system, how a program file of this system begins, and how a
// placed file becomes runnable.

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace quarn::platform {

// The kinds of program file the update recognises by their first bytes.
enum class ExecutableKind { WindowsExe, Elf, DebArchive };

// The path of the running executable as the system reports it (Linux: /proc/self/exe).
std::optional<std::filesystem::path> running_executable();

// The keys of launcher-version.json that name this system's build and its SHA-1
// ("url"/"sha1" on Windows, "url_linux"/"sha1_linux" on Linux).
struct UpdateKeys {
  const char* url;
  const char* sha1;
};
extern const UpdateKeys update_manifest_keys;

// The program file kind of this system: WindowsExe / Elf.
extern const ExecutableKind native_executable_kind;

// The id of this process.
unsigned long current_process_id();

// Where a failed replace_program stopped.
enum class SwapStage { Backup, Place };
struct SwapFailure {
  SwapStage stage;
  std::error_code error;
};

// Puts `replacement`, a complete program in the target's folder, at `target`, and keeps the
// program that was there as `backup` (a leftover backup is replaced). A complete program is at
// the target's name at every instant where the system allows it: on Linux the backup is a hard
// link of the target (a copy where the file system has none) and one rename puts the new file
// over the target; on Windows, whose running program cannot be replaced in one step, the
// system's replace moves the running program to the backup name and the new one to the target,
// and a failure between the two moves the backup back (a start that finds the backup without a
// target puts it back too). Backup: the target is unchanged. Place: the target holds the program
// it held; the replacement is left where it was.
// `after_step` (tests) runs after each step with its number, starting at 0 before the first.
std::optional<SwapFailure> replace_program(const std::filesystem::path& replacement,
                                           const std::filesystem::path& target, const std::filesystem::path& backup,
                                           const std::function<void(int step)>& after_step = {});

// Gives the file the permissions of an installed program (Linux: mode 0755; Windows: nothing).
std::error_code make_executable(const std::filesystem::path& file);

}  // namespace quarn::platform
