#include "versions/install/install_lock.hpp"

namespace quarn {

Task<InstallLock> lock_install(std::string key) {
  static KeyedLocks* locks = new KeyedLocks;  // outlives detached tasks at exit
  co_return co_await lock_key(*locks, std::move(key));
}

}  // namespace quarn
