#pragma once
// One writer per data root: the launcher and quarn-cli each hold the lock file in the data root
// for their whole run, so no two processes ever load, change and save the same stores at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "core/temporary_names.hpp"
#include "platform/file_lock.hpp"

namespace quarn {

inline constexpr std::string_view kDataRootLockName = "launcher.lock";

// Exit status of a process that gave up because another one holds the data root.
inline constexpr int kDataRootBusyStatus = 3;

// Creates the data root when it is missing and takes its lock, trying again until `patience`
// has passed. No value when another process still holds it then.
Result<std::optional<platform::FileLock>> lock_data_root(const std::filesystem::path& root,
                                                         std::chrono::milliseconds patience);

// Removes what interrupted saves and transfers left behind where the launcher writes through
// temporary names, outside the download trees (assets, libraries; see LeftoverSweep): the files
// of the data root itself, everything below versions/ and java/, and the files directly in each
// instance folder and in its mods, resourcepacks, shaderpacks and config folders (worlds and
// deeper folders are never walked). Only files named exactly as the launcher names its
// temporary files (is_temporary_file_name); regular files only; linked folders are not
// followed. Only safe while holding the data root's lock, before any transfer or save starts.
// Returns how many were removed; failures to remove one are skipped.
std::size_t remove_interrupted_leftovers(const std::filesystem::path& root);

// Removes transfers' temporary files from the download trees (assets/ and libraries/ of the
// data root), which hold tens of thousands of files: a job on the blocking pool that runs after
// start-up instead of delaying it. Temporary files with this process's token
// (process_part_token) are never touched, so transfers started meanwhile keep theirs. Regular
// files only; links are neither followed nor removed. Only while holding the data root's lock:
// stop() before letting it go.
class LeftoverSweep {
 public:
  static std::shared_ptr<LeftoverSweep> start(std::filesystem::path root);

  // Nothing is removed after this returns; it waits at most for one removal under way, never
  // for the walk.
  void stop();
  // Waits until the walk has ended, complete or stopped. Returns how many files were removed.
  std::size_t wait();

 private:
  LeftoverSweep() = default;
  void run(const std::filesystem::path& root);

  std::mutex m_;
  std::condition_variable ended_cv_;
  bool stopped_ = false;  // guarded by m_, held around each removal
  bool ended_ = false;
  std::atomic<bool> stop_asked_{false};
  std::size_t removed_ = 0;
};

}  // namespace quarn
