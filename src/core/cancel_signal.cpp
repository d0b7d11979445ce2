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

}  // namespace quarn
