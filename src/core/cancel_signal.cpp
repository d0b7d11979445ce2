#include "core/cancel_signal.hpp"

namespace quarn {

bool CancelSignal::cancel() {
  std::lock_guard lk(m_);
  if (cancelled_.exchange(true)) return false;
  for (auto& [id, on_cancel] : watchers_) on_cancel();
  watchers_.clear();
  return true;
}

std::optional<std::uint64_t> CancelSignal::watch(std::move_only_function<void()> on_cancel) {
  std::lock_guard lk(m_);
  if (cancelled_.load()) return std::nullopt;
  auto id = next_id_++;
  watchers_.emplace(id, std::move(on_cancel));
  return id;
}

void CancelSignal::unwatch(std::uint64_t id) {
  std::lock_guard lk(m_);
  watchers_.erase(id);
}

CancelSignalPtr CancelJobs::start(const std::string& id) {
  auto signal = std::make_shared<CancelSignal>();
  std::lock_guard lk(m_);
  running_[id] = signal;
  return signal;
}

void CancelJobs::finish(const std::string& id, const CancelSignalPtr& signal) {
  std::lock_guard lk(m_);
  if (auto it = running_.find(id); it != running_.end() && it->second == signal) running_.erase(it);
}

bool CancelJobs::cancel(const std::string& id) {
  CancelSignalPtr signal;
  {
    std::lock_guard lk(m_);
    auto it = running_.find(id);
    if (it == running_.end()) return false;
    signal = it->second;
  }
  signal->cancel();
  return true;
}

CancelJob::CancelJob(std::shared_ptr<CancelJobs> jobs, std::optional<std::string> id) : jobs_(std::move(jobs)) {
  if (!id || !jobs_) return;
  id_ = std::move(*id);
  signal_ = jobs_->start(id_);
}

CancelJob::~CancelJob() {
  if (signal_) jobs_->finish(id_, signal_);
}

}  // namespace quarn
