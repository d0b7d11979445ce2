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
#include <string>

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

// The signals of running jobs by the id their caller gave them, so that a later call can end one.
class CancelJobs {
 public:
  // A fresh signal under `id`; a job that ran under the same id keeps its signal but can no longer
  // be reached by the id.
  CancelSignalPtr start(const std::string& id);
  // Forgets `id` while it still names `signal`.
  void finish(const std::string& id, const CancelSignalPtr& signal);
  // Cancels the job under `id`; false when none runs.
  bool cancel(const std::string& id);

 private:
  std::mutex m_;
  std::map<std::string, CancelSignalPtr, std::less<>> running_;  // guarded by m_
};

// A job's signal for its whole run: none without an id (the job cannot be cancelled then).
class CancelJob {
 public:
  CancelJob(std::shared_ptr<CancelJobs> jobs, std::optional<std::string> id);
  ~CancelJob();
  CancelJob(const CancelJob&) = delete;
  CancelJob& operator=(const CancelJob&) = delete;
  const CancelSignalPtr& signal() const { return signal_; }

 private:
  std::shared_ptr<CancelJobs> jobs_;
  std::string id_;
  CancelSignalPtr signal_;
};

}  // namespace quarn
