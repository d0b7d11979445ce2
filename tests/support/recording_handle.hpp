#pragma once
// An AppHandle for tests: records every event and lets a test wait for one.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_handle.hpp"

namespace quarn::test {

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordingHandle : public AppHandle {
 public:
  bool emit(std::string_view event, const Json& payload) override {
    {
      std::lock_guard lk(m_);
      events_.push_back({std::string(event), payload});
    }
    cv_.notify_all();
    return true;
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lk(m_);
    return events_;
  }

  std::vector<Json> payloads(std::string_view name) const {
    std::lock_guard lk(m_);
    std::vector<Json> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e.payload);
    return out;
  }

  // Waits until `pred` holds for the recorded events; false after the time limit.
  bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, limit, [&] { return pred(events_); });
  }

  bool wait_for_event(std::string_view name, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return wait_until(
        [&](const auto& evs) {
          for (const auto& e : evs)
            if (e.name == name) return true;
          return false;
        },
        limit);
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

}  // namespace quarn::test
