#include "commands/event_lines.hpp"

namespace quarn {

bool JsonLines::write_line(std::string_view text) {
  std::lock_guard lock(m_);
  if (!out_) return false;
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  return std::fflush(out_) == 0;
}

void JsonLines::close() {
  std::lock_guard lock(m_);
  if (out_) std::fflush(out_);
  out_ = nullptr;
}

bool EventPrinter::emit(std::string_view event, const Json& payload) {
  Json line = Json::object();
  line["event"] = std::string(event);
  line["payload"] = payload;
  return lines_->write_line(to_compact(line));
}

}  // namespace quarn
