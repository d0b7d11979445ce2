#pragma once
// Removing the program an update left behind. The previous launcher stays beside the new one as
// "<name>.old" while it is still ending; every start looks for it and deletes it on a thread of
// its own, trying again for a while because the old process may still hold it.

#include <chrono>
#include <filesystem>
#include <vector>

namespace quarn {

// Returns at once. For each old file present (beside the running executable, and beside the
// file APPIMAGE names when the launcher runs as an AppImage), a detached thread deletes it.
void cleanup_old_exe();

// The body of that thread: up to `attempts` deletes, `pause` apart. A file that survives them is
// logged and left for the next start.
void remove_old_exe_retrying(std::filesystem::path old_file, int attempts = 10,
                             std::chrono::milliseconds pause = std::chrono::seconds(1));

// The old files this start looks for, whether they exist or not.
std::vector<std::filesystem::path> old_exe_candidates();

}  // namespace quarn
