#include "crash/text.hpp"

#include "core/utf8.hpp"

namespace quarn::crash {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  unsigned char b0 = s[pos];
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {U'\uFFFD', 1};
  }
  if (pos + len > n) return {U'\uFFFD', 1};
  for (std::size_t i = 1; i < len; ++i) {
    if (!is_continuation(s[pos + i])) return {U'\uFFFD', 1};
    cp = (cp << 6) | (s[pos + i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {U'\uFFFD', 1};
  return {cp, len};
}

bool is_mod_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_mod_id(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_mod_id_char(c)) return false;
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto d = decode_at(text, start);
    if (!is_white_space(d.cp)) break;
    start += d.len;
  }
  // From the end: step back to the start of each character.
  std::size_t end = text.size();
  while (end > start) {
    std::size_t p = end - 1;
    while (p > start && is_continuation(static_cast<unsigned char>(text[p])) && end - p < 4) --p;
    auto d = decode_at(text, p);
    if (p + d.len != end) {  // the bytes before `end` are no whole character
      break;
    }
    if (!is_white_space(d.cp)) break;
    end = p;
  }
  return text.substr(start, end - start);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  std::size_t word_start = std::string_view::npos;
  while (i < text.size()) {
    auto d = decode_at(text, i);
    if (is_white_space(d.cp)) {
      if (word_start != std::string_view::npos) out.push_back(text.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += d.len;
  }
  if (word_start != std::string_view::npos) out.push_back(text.substr(word_start));
  return out;
}

std::optional<std::string_view> first_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = decode_at(text, i);
    if (!is_white_space(d.cp)) break;
    i += d.len;
  }
  if (i == text.size()) return std::nullopt;
  std::size_t start = i;
  while (i < text.size()) {
    auto d = decode_at(text, i);
    if (is_white_space(d.cp)) break;
    i += d.len;
  }
  return text.substr(start, i - start);
}

std::optional<std::string> present_version(std::string_view text) {
  auto word = first_word(text);
  if (!word) return std::nullopt;
  auto w = *word;
  while (!w.empty() && (w.back() == '.' || w.back() == '!')) w.remove_suffix(1);
  return std::string(w);
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t c = 0; c < count && i < text.size(); ++c) i += decode_at(text, i).len;
  return text.substr(0, i);
}

std::string_view last_chars(std::string_view text, std::size_t count) {
  if (count == 0) return text.substr(text.size());
  // A character is at most four bytes: only the last 4 * count bytes can hold the answer.
  // Walk forward from a character boundary there, keeping the start positions in a ring.
  std::size_t window = count > text.size() / 4 ? text.size() : count * 4;
  std::size_t begin = text.size() - window;
  // Step back onto a character start (at most three continuation bytes).
  for (int k = 0; k < 3 && begin > 0 && is_continuation(static_cast<unsigned char>(text[begin])); ++k) --begin;
  std::vector<std::size_t> starts;
  starts.reserve(std::min(window, count * 4) + 1);
  for (std::size_t i = begin; i < text.size(); i += decode_at(text, i).len) starts.push_back(i);
  if (starts.size() <= count) {
    // The window holds fewer characters than wanted only when it reaches the text's start.
    return begin == 0 ? text : text.substr(starts.front());
  }
  return text.substr(starts[starts.size() - count]);
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    std::string_view line = nl == std::string_view::npos ? text.substr(start) : text.substr(start, nl - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

ByteOrderMark byte_order_mark(std::string_view first_bytes) {
  if (first_bytes.starts_with("\xEF\xBB\xBF")) return {TextEncoding::utf8, 3};
  if (first_bytes.starts_with("\xFF\xFE")) return {TextEncoding::utf16le, 2};
  if (first_bytes.starts_with("\xFE\xFF")) return {TextEncoding::utf16be, 2};
  return {};
}

namespace {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  auto unit = [&](std::size_t i) -> char32_t {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? U'\uFFFD' : u);
  }
  if (i < bytes.size()) append_utf8(out, U'\uFFFD');  // an odd last byte: half a unit
  return out;
}

}  // namespace

std::string decode_text(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf16le:
      return utf16_to_utf8(bytes, false);
    case TextEncoding::utf16be:
      return utf16_to_utf8(bytes, true);
    case TextEncoding::utf8:
      break;
  }
  return lossy_utf8(bytes);
}

std::string decode_log_text(std::string_view bytes) {
  auto mark = byte_order_mark(bytes);
  return decode_text(bytes.substr(mark.size), mark.encoding);
}

}  // namespace quarn::crash
