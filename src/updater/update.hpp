#pragma once
// The self-update: whether the maker offers a newer build, and replacing the running program
// with it (download with progress, size, completeness, file-type and SHA-1 checks, the old file
// moved aside as "<name>.old", the new one put in its place and started).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "platform/self_update.hpp"
#include "updater/update_info.hpp"

namespace quarn {

// "no update source is configured" when the launcher has no download server (nothing is
// requested); otherwise the version file's errors (Http).
Task<Result<UpdateInfo>> check_update(HttpClient& http, std::string download_server);

using platform::ExecutableKind;

// A download smaller than this is refused (a decimal million).
inline constexpr std::uint64_t kMinUpdateBytes = 1'000'000;

bool has_executable_magic(ExecutableKind kind, std::string_view first_bytes);

// The file to replace: the path in APPIMAGE when that is set, UTF-8 and present, else the
// running executable.
std::optional<std::filesystem::path> update_target();

// "<name>.old" beside the file ("quarn-launcher.exe" when the name is not UTF-8).
std::filesystem::path old_file_for(const std::filesystem::path& target);

// Moves the download onto the target: a rename, or a copy and a delete when the rename fails
// (another volume). The error is the copy's.
std::error_code place_new_exe(const std::filesystem::path& temp, const std::filesystem::path& target);

struct UpdateSteps {
  std::string download_server;
  // The file to replace (update_target() in the launcher).
  std::filesystem::path target;
  // Where the download goes first (the system's temporary folder in the launcher).
  std::filesystem::path temp_file;
  // "update:progress": bytes received and the announced total (0 when unknown).
  std::function<void(std::uint64_t received, std::uint64_t total)> on_progress;
};

// Everything up to the swap; on success the new build is at the target and the old one is the
// "<name>.old" file beside it. Only one update runs at a time in a process: a second call while
// one runs is refused. Starting the new program is the caller's part.
Task<Status> download_and_swap(HttpClient& http, UpdateSteps steps);

// The temporary download of this process: "quarn-launcher-update-<pid>" in the temp folder.
std::filesystem::path update_temp_file();

}  // namespace quarn
