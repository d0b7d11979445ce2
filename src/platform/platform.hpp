#pragma once
// The small set of operating-system services the core needs. One implementation file per OS
// under platform/<os>/; nothing outside this folder tests which OS it runs on.

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::platform {

// The per-user folder for application data (Linux: $XDG_DATA_HOME or ~/.local/share; Windows:
// the roaming application-data known folder). Empty when the system cannot say.
std::optional<std::filesystem::path> roaming_data_dir();

// Constants of the platform.
extern const char* const java_executable_name;   // "java" / "javaw.exe"
extern const char* const classpath_separator;    // ":" / ";"
extern const char* const library_os_name;        // "linux" / "windows"
extern const char* const java_runtime_platform;  // "linux" / "windows-x64"

}  // namespace quarn::platform
