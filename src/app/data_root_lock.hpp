#pragma once
// One writer per data root: the launcher and quarn-cli each hold the lock file in the data root
// for their whole run, so no two processes ever load, change and save the same stores at once.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "platform/file_lock.hpp"

namespace quarn {

inline constexpr std::string_view kDataRootLockName = "launcher.lock";

// Exit status of a process that gave up because another one holds the data root.
inline constexpr int kDataRootBusyStatus = 3;

// Creates the data root when it is missing and takes its lock, trying again until `patience`
// has passed. No value when another process still holds it then.
Result<std::optional<platform::FileLock>> lock_data_root(const std::filesystem::path& root,
                                                         std::chrono::milliseconds patience);

// Removes what interrupted saves and transfers left behind: files named like the temporary
// files of a download (see is_abandoned_part_name) anywhere under the data root (the asset
// objects, libraries, versions and Java runtimes included), and like those of write_file_atomic
// (".<name>.tmp-<12 hex digits>") outside the download-only trees (assets, libraries). Regular
// files only; linked folders are not followed. Only safe while holding the data root's lock.
// Returns how many were removed; failures to remove one are skipped.
std::size_t remove_interrupted_leftovers(const std::filesystem::path& root);

// Whether a file name has the form of write_file_atomic's temporary files.
bool is_interrupted_save_name(std::string_view name);

// Whether a file name has the form of a transfer's temporary file, part_path with a token of
// unique_part_token: "<name>.<12 hex digits>-<1 to 16 hex digits>.part", lower case.
bool is_abandoned_part_name(std::string_view name);

}  // namespace quarn
