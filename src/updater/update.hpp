#pragma once
// The self-update: whether the maker offers a newer build, and replacing the running program
// with it (download with progress, size, completeness, file-type and SHA-1 checks, the old file
// kept as "<name>.old", the new one put in its place and started).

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
// requested); otherwise the version file's errors (Http). An update is available only when the
// version is newer and the file names this system's download with its SHA-1.
Task<Result<UpdateInfo>> check_update(HttpClient& http, std::string download_server);

using platform::ExecutableKind;

// A download smaller than this is refused (a decimal million).
inline constexpr std::uint64_t kMinUpdateBytes = 1'000'000;
// A download longer than this (512 MiB) ends as soon as it passes the mark.
inline constexpr std::uint64_t kMaxUpdateBytes = 512ull * 1024 * 1024;

bool has_executable_magic(ExecutableKind kind, std::string_view first_bytes);

// The file to replace: the path in APPIMAGE when that is set, UTF-8 and present, else the
// running executable.
std::optional<std::filesystem::path> update_target();

// "<name>.old" beside the file ("quarn-launcher.exe" when the name is not UTF-8).
std::filesystem::path old_file_for(const std::filesystem::path& target);

struct UpdateSteps {
  std::string download_server;
  // The file to replace (update_target() in the launcher).
  std::filesystem::path target;
  // Where the download goes first: a new file in the target's folder (update_temp_file).
  std::filesystem::path temp_file;
  // The longest download taken.
  std::uint64_t max_bytes = kMaxUpdateBytes;
  // "update:progress": bytes received and the announced total (0 when unknown).
  std::function<void(std::uint64_t received, std::uint64_t total)> on_progress;
};

// Everything up to the swap; on success the new build is at the target and the old one is the
// "<name>.old" file beside it. A complete program is at the target's name throughout (see
// platform::replace_program); every failure removes the download. Only one update runs at a
// time in a process: a second call while one runs is refused. Starting the new program is the
// caller's part.
Task<Status> download_and_swap(HttpClient& http, UpdateSteps steps);

// The download's file: beside the target, named as a transfer's part file with a token no other
// transfer uses ("quarn-launcher.<token>.part"), so it is on the target's volume and nobody can
// put a file there in advance (the transfer creates it as a new file).
std::filesystem::path update_temp_file(const std::filesystem::path& target);

}  // namespace quarn
