#pragma once
// One installation at a time per folder. Two launches that need the same game version or the
// same Java runtime would otherwise write the same files side by side; the second one waits and
// then finds the work done.

#include <string>

#include "core/keyed_lock.hpp"

namespace quarn {

using InstallLock = KeyedLock;

// Held until the returned value is dropped. `key` names the folder being installed.
Task<InstallLock> lock_install(std::string key);

}  // namespace quarn
