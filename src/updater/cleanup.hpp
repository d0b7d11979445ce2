#pragma once
// Removing the program an update left behind. The previous launcher stays beside the new one as
// "<name>.old" while it is still ending; every start looks for it and deletes it on a thread of
// its own, trying again for a while because the old process may still hold it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace quarn {

// Returns at once. For each old file present (beside the running executable, and beside the
// file APPIMAGE names when the launcher runs as an AppImage), a detached thread deletes it; an
// old file whose program is missing (an update ended between its two renames) is renamed back
// to the program's name instead.
void cleanup_old_exe();

// The programs an update may have replaced: the running executable and the file APPIMAGE names
// (also when that file is missing).
std::vector<std::filesystem::path> update_swap_targets();

// Puts "<target>.old" back at `target` when the target is missing and the old file is there;
// true when it did.
bool restore_interrupted_swap(const std::filesystem::path& target);

// The body of that thread: up to `attempts` deletes, `pause` apart. A file that survives them is
// logged and left for the next start.
void remove_old_exe_retrying(std::filesystem::path old_file, int attempts = 10,
                             std::chrono::milliseconds pause = std::chrono::seconds(1));

// The old files this start looks for, whether they exist or not.
std::vector<std::filesystem::path> old_exe_candidates();

// Removes the downloads of updates that ended before their swap (a killed launcher, a power
// cut): the files named as update_temp_file names them beside each of `targets`, but not those of
// this process. Only regular files of exactly that form; one that cannot be removed is left.
// Returns how many were removed. Call it holding the data root's lock, so that no other launcher
// of this data root is downloading one.
std::size_t remove_abandoned_update_downloads(const std::vector<std::filesystem::path>& targets);

}  // namespace quarn
