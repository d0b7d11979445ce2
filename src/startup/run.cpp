#include "startup/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/data_root_lock.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "platform/platform.hpp"
#include "updater/cleanup.hpp"

namespace quarn {

void fatal_exit(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(101);
}

AppState start_core(const RootBusyPolicy& busy) {
  platform::keep_freed_memory();
  init_logging();
  // A program left behind by a self-update is removed on a thread of its own; start-up goes on.
  cleanup_old_exe();
  auto root = data_root();
  auto lock = lock_data_root(root, busy.patience);
  if (!lock) fatal_exit("failed to initialize launcher state: " + debug_app_error(lock.error()));
  if (!*lock) {
    if (busy.on_busy) busy.on_busy(root, busy.patience);
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(kDataRootBusyStatus);
  }
  // Held until the process ends; the system lets go of it however the process ends.
  static platform::FileLock held;
  held = std::move(**lock);
  // With the lock held no other launcher of this data root is downloading an update.
  (void)remove_abandoned_update_downloads(update_swap_targets());
  std::expected<AppState, std::string> state;
  try {
    state = Runtime::shared().block_on(AppState::create(root));
  } catch (const std::exception& ex) {
    fatal_exit(ex.what());
  }
  if (!state) fatal_exit(state.error());
  // The download trees' leftovers are removed after start-up. The sweep stops before the lock
  // is let go at exit: registered after `held` was made, this handler runs before its destructor.
  static std::shared_ptr<LeftoverSweep> sweep;
  sweep = LeftoverSweep::start(root);
  std::atexit([] { sweep->stop(); });
  return std::move(*state);
}

}  // namespace quarn
