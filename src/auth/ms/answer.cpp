#include "auth/ms/answer.hpp"

#include <fmt/format.h>

#include "core/http.hpp"

namespace quarn::ms {

namespace {

// The sequence at `i`: its length, and whether it is valid UTF-8. An invalid one is its
// longest start that could still have begun a valid character (at least one byte), so that a
// cut-off character counts as one invalid sequence, not one per byte.
struct Utf8Sequence {
  std::size_t length;
  bool valid;
};

Utf8Sequence utf8_sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return {1, true};
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t k = 1;
  if (i + k < s.size() && b(i + k) >= lo && b(i + k) <= hi) {
    ++k;
    while (k < n && i + k < s.size() && b(i + k) >= 0x80 && b(i + k) <= 0xBF) ++k;
  }
  return {k, k == n};
}

}  // namespace

std::string http_status_text(long status) {
  auto reason = standard_reason(status);
  return fmt::format("{} {}", status, reason.empty() ? std::string_view("<unknown status code>") : reason);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto seq = utf8_sequence(bytes, i);
    if (seq.valid) out.append(bytes.substr(i, seq.length));
    else out += "\xEF\xBF\xBD";
    i += seq.length;
  }
  return out;
}

std::string without_excerpt(std::string message) {
  if (auto at = message.find("; last read: "); at != std::string::npos) message.erase(at);
  return message;
}

AppError decode_failure(const HttpResponse& response, std::string_view message) {
  return AppError::http(
      fmt::format("error decoding response body for url ({}): {}", response.url, without_excerpt(std::string(message))));
}

std::string form_body(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  auto encode = [](std::string_view text, std::string& out) {
    for (unsigned char c : text) {
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
      else if (c == ' ') out += '+';
      else out += fmt::format("%{:02X}", c);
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
