#pragma once
// Ends a group of running work at once, from any thread: a download pool's transfers and the
// work beside them that fails the same job. Whoever fails first cancels; the others see it and
// stop instead of finishing work nobody will use.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quarn {

class CancelSignal {
 public:
  // The first call runs every watcher and returns true; later calls do nothing and return false.
  bool cancel();
  bool cancelled() const { return cancelled_.load(); }

  // `on_cancel` runs once, on the thread that cancels, if that happens before unwatch(id).
  // Watchers run under the signal's lock, so one that is unwatched never runs afterwards (its
  // owner may go away then); they must be quick and must not use the signal. Nothing is returned
  // (and `on_cancel` never runs) when the signal is already cancelled.
  std::optional<std::uint64_t> watch(std::move_only_function<void()> on_cancel);
  void unwatch(std::uint64_t id);

 private:
  std::mutex m_;
  std::atomic<bool> cancelled_{false};
  std::uint64_t next_id_ = 0;                                          // guarded by m_
  std::map<std::uint64_t, std::move_only_function<void()>> watchers_;  // guarded by m_
};

using CancelSignalPtr = std::shared_ptr<CancelSignal>;

}  // namespace quarn
