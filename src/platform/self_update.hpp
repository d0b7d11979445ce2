#pragma once
// What the self-update needs of the system: where the running program is, which build of the
// maker's version file fits this system, how a program file of this system begins, and how a
// placed file becomes runnable.

#include <filesystem>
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

// Appended to the temporary download's name (".exe" / "").
extern const char* const executable_suffix;

// The id of this process.
unsigned long current_process_id();

// Gives the file the permissions of an installed program (Linux: mode 0755; Windows: nothing).
std::error_code make_executable(const std::filesystem::path& file);

}  // namespace quarn::platform
