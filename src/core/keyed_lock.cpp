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

std::string path_lock_key(const std::filesystem::path& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return file_key(ec ? path : abs);
}

}  // namespace quarn
