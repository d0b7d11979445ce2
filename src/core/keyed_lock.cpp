#include "core/keyed_lock.hpp"

#include "core/paths.hpp"

namespace quarn {

std::shared_ptr<AsyncMutex> KeyedLocks::get(const std::string& key) {
  std::lock_guard lk(m_);
  if (auto it = map_.find(key); it != map_.end())
    if (auto live = it->second.lock()) return live;
  std::shared_ptr<AsyncMutex> made(new AsyncMutex, [this, key](AsyncMutex* m) {
    {
      std::lock_guard lk(m_);
      if (auto it = map_.find(key); it != map_.end() && it->second.expired()) map_.erase(it);
    }
    delete m;
  });
  map_[key] = made;
  return made;
}

Task<KeyedLock> lock_key(KeyedLocks& locks, std::string key) {
  KeyedLock held;
  held.mutex = locks.get(key);
  held.guard = co_await held.mutex->lock();
  co_return held;
}

Task<KeyedLock> lock_instance_files(KeyedLocks& locks, std::filesystem::path root, std::string instance_id) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) co_return KeyedLock{};
  co_return co_await lock_key(locks, path_lock_key(*dir));
}

std::string path_lock_key(const std::filesystem::path& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return file_key(ec ? path : abs);
}

}  // namespace quarn
