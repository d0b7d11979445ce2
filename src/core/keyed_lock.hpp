#pragma once
// One async mutex per key (a file, a folder), made on first use and dropped when nobody holds
// or waits for it any more.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/runtime.hpp"

namespace quarn {

class KeyedLocks {
 public:
  std::shared_ptr<AsyncMutex> get(const std::string& key);

 private:
  std::mutex m_;
  std::unordered_map<std::string, std::weak_ptr<AsyncMutex>> map_;
};

// Held until dropped.
struct KeyedLock {
  std::shared_ptr<AsyncMutex> mutex;
  AsyncMutex::Guard guard;

  KeyedLock() = default;
  KeyedLock(KeyedLock&&) noexcept = default;
  // The held guard goes before the mutex it refers to (member order would drop the mutex first).
  KeyedLock& operator=(KeyedLock&& other) noexcept {
    guard = std::move(other.guard);
    mutex = std::move(other.mutex);
    return *this;
  }
};

Task<KeyedLock> lock_key(KeyedLocks& locks, std::string key);

// The key of a lock on a file or folder: the file_key of its absolute path, so that two
// spellings of one path share one lock, letter case included where the file system ignores it
// (the path as given when it cannot be made absolute).
std::string path_lock_key(const std::filesystem::path& path);

// The lock of one instance's files: its mods and packs, options.txt, the Sodium options and
// quarn-meta.json. Every operation that changes them (boosts and their reverts, the PvP settings,
// installs, updates, switches, removals, crash fixes) holds it from its first look at the folder
// to its reply, so that two clicks at once cannot interleave their renames and records. Keyed by
// the folder (path_lock_key), so two spellings of one id share it where the file system does.
// It is the outermost lock: taken before any other (the instance store, the settings, the
// download and install locks, the metadata file's), never while one of those is held, and an
// operation holds the lock of one instance only. An id that names no folder (see instance_dir)
// gets an empty lock: the operation refuses that id itself.
Task<KeyedLock> lock_instance_files(KeyedLocks& locks, std::filesystem::path root, std::string instance_id);

}  // namespace quarn
