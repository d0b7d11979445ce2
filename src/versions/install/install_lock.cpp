#include "versions/install/install_lock.hpp"

#include <mutex>
#include <unordered_map>

namespace quarn {

namespace {

// Entries live only while someone holds or waits for them.
class InstallLocks {
 public:
  static InstallLocks& shared() {
    static InstallLocks* locks = new InstallLocks;  // outlives detached tasks at exit
    return *locks;
  }

  std::shared_ptr<AsyncMutex> get(const std::string& key) {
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

 private:
  std::mutex m_;
  std::unordered_map<std::string, std::weak_ptr<AsyncMutex>> map_;
};

}  // namespace

Task<InstallLock> lock_install(std::string key) {
  InstallLock held;
  held.mutex = InstallLocks::shared().get(key);
  held.guard = co_await held.mutex->lock();
  co_return held;
}

}  // namespace quarn
