#pragma once
// The small set of operating-system services the core needs. One implementation file per OS
// under platform/<os>/; nothing outside this folder tests which OS it runs on.

#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn::platform {

// The per-user folder for application data (Linux: $XDG_DATA_HOME or ~/.local/share; Windows:
// the roaming application-data known folder). Empty when the system cannot say.
std::optional<std::filesystem::path> roaming_data_dir();

// Constants of the platform.
extern const char* const java_executable_name;   // "java" / "javaw.exe"
extern const char* const classpath_separator;    // ":" / ";"
extern const char* const library_os_name;        // "linux" / "windows"
extern const char* const java_runtime_platform;  // "linux" / "windows-x64"

// The program that shows a folder in the system's file browser, and the name its start
// failures are reported under ("explorer: ...").
extern const char* const folder_opener;       // "xdg-open" / "explorer.exe"
extern const char* const folder_opener_name;  // "xdg-open" / "explorer"

// Starts `opener` with the folder as its only argument (an argument vector, never a shell; a
// bare program name is looked up on the program path) and returns without waiting for it. The
// child is reaped in the background, so none is left behind. The error is the start failure's
// own text.
std::expected<void, std::string> open_folder(const std::filesystem::path& dir, const std::filesystem::path& opener);

// Hands the caller the process's standard output as a stream of its own and points standard
// output at standard error, so that nothing else written there (logging, child processes) can
// mix into what the caller prints. Null when the system refuses.
std::FILE* take_standard_output();

// The system's trusted root certificates as PEM text, for a TLS library that takes one list of
// roots in place of the system's own once it is given one (libcurl over Windows' Schannel trusts
// only the roots it is handed). Windows: the certificates of the current user's "ROOT" store
// (which holds the machine's too) and of the machine's "AuthRoot" store; roots that Windows
// would fetch from Windows Update on first use are not among them. Empty where the TLS library
// reads the system's roots from a file it names itself (Linux: libcurl's CA bundle).
std::string system_root_certificates();

// Has the UTF-8 text the program writes show as such in a console window, until the process
// ends. On Windows the C runtime hands a console each byte of text as a character of its own,
// and the console reads bytes in its output code page (850 on a German system): "ö" showed as
// "Ã¶". While standard output or standard error is a console, the runtime hands it the bytes
// unchanged and its output code page is UTF-8; the old one comes back when the process ends
// (also by Ctrl+C or closing the window). Pipes and files get the bytes, and the line ends, as
// before. Linux: nothing to do.
void show_utf8_in_console();

// The program's arguments (argv[1..]) as UTF-8 text. Windows hands main() its arguments in the
// ANSI code page, which cannot hold every name: there they are read from the wide command line.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Has the memory allocator keep freed memory for reuse rather than hand it back to the system
// at once: every transfer gets and frees a receive buffer, which would otherwise cost a release
// (with a TLB flush on every processor the process runs on) and fresh page faults each time.
// Called once at start-up, before the runtime's threads.
void keep_freed_memory();

}  // namespace quarn::platform
