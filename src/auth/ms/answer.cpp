#include "auth/ms/answer.hpp"

#include <fmt/format.h>

#include "core/http.hpp"
#include "core/utf8.hpp"

namespace quarn::ms {

std::string http_status_text(long status) {
  auto reason = standard_reason(status);
  return fmt::format("{} {}", status, reason.empty() ? std::string_view("<unknown status code>") : reason);
}

std::string without_excerpt(std::string message) {
  if (auto at = message.find("; last read: "); at != std::string::npos) message.erase(at);
  return message;
}

AppError decode_failure(const HttpResponse& response, std::string_view message) {
  return unreadable_answer(response, without_excerpt(std::string(message)));
}

std::string form_body(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  auto encode = [](std::string_view text, std::string& out) {
    for (unsigned char c : text) {
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' ||
          c == '.' || c == '_')
        out += static_cast<char>(c);
      else if (c == ' ')
        out += '+';
      else
        out += fmt::format("%{:02X}", c);
    }
  };
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    encode(key, out);
    out += '=';
    encode(value, out);
  }
  return out;
}

}  // namespace quarn::ms
