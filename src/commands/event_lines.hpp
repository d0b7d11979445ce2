#pragma once
// Output of a host without a window (the headless command runner): whole JSON lines, written and
// flushed one at a time under a lock, so that lines from different threads never interleave.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/json.hpp"

namespace quarn {

class JsonLines {
 public:
  explicit JsonLines(std::FILE* out) : out_(out) {}
  // Writes `text` and a line break; false (and nothing written) after close().
  bool write_line(std::string_view text);
  // Flushes and stops writing; later lines (events of tasks still running) are dropped.
  void close();

 private:
  std::mutex m_;
  std::FILE* out_;
};

// A command's handle that writes every event as a line {"event":name,"payload":...}.
class EventPrinter final : public AppHandle {
 public:
  // Shared: a task may still hold the handle after its host has finished.
  explicit EventPrinter(std::shared_ptr<JsonLines> lines) : lines_(std::move(lines)) {}
  bool emit(std::string_view event, const Json& payload) override;

 private:
  std::shared_ptr<JsonLines> lines_;
};

}  // namespace quarn
