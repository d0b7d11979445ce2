#include "crash/text.hpp"

#include "core/utf8.hpp"

namespace quarn::crash {

bool is_mod_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_mod_id(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_mod_id_char(c)) return false;
  return true;
}

std::optional<std::string_view> first_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = decode_utf8_at(text, i);
    if (!is_white_space(d.cp)) break;
    i += d.len;
  }
  if (i == text.size()) return std::nullopt;
  std::size_t start = i;
  while (i < text.size()) {
    auto d = decode_utf8_at(text, i);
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
  for (std::size_t c = 0; c < count && i < text.size(); ++c) i += decode_utf8_at(text, i).len;
  return text.substr(0, i);
}

std::string_view last_chars(std::string_view text, std::size_t count) {
  if (count == 0) return text.substr(text.size());
  // A character is at most four bytes: only the last 4 * count bytes can hold the answer.
  // Walk forward from a character boundary there, keeping the start positions in a ring.
  std::size_t window = count > text.size() / 4 ? text.size() : count * 4;
  std::size_t begin = text.size() - window;
  // Step back onto a character start (at most three continuation bytes).
  for (int k = 0; k < 3 && begin > 0 && is_utf8_continuation(static_cast<unsigned char>(text[begin])); ++k) --begin;
  std::vector<std::size_t> starts;
  starts.reserve(std::min(window, count * 4) + 1);
  for (std::size_t i = begin; i < text.size(); i += decode_utf8_at(text, i).len) starts.push_back(i);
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

// Windows-1252 at 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string windows1252_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      append_utf8(out, b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t(b));
  }
  return out;
}

// The length of the sequence a UTF-8 lead byte starts; 0 for a byte that starts none.
std::size_t utf8_lead_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

bool reads_as_utf8(std::string_view bytes, bool cut_start, bool cut_end) {
  if (cut_start)
    for (int k = 0; k < 3 && !bytes.empty() && is_utf8_continuation(static_cast<unsigned char>(bytes.front())); ++k)
      bytes.remove_prefix(1);
  if (cut_end) {
    // A character begun in the last three bytes and not finished there.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if (is_utf8_continuation(b)) continue;
      if (utf8_lead_length(b) > back) bytes.remove_suffix(back);
      break;
    }
  }
  return is_valid_utf8(bytes);
}

std::string decode_text(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf16le:
      return utf16_to_utf8(bytes, false);
    case TextEncoding::utf16be:
      return utf16_to_utf8(bytes, true);
    case TextEncoding::windows1252:
      return windows1252_to_utf8(bytes);
    case TextEncoding::utf8:
      break;
  }
  return lossy_utf8(bytes);
}

std::string decode_log_text(std::string_view bytes) {
  auto mark = byte_order_mark(bytes);
  auto body = bytes.substr(mark.size);
  auto encoding = mark.encoding;
  // The game may be writing the file's last line right now.
  if (mark.size == 0 && !reads_as_utf8(body, false, true)) encoding = TextEncoding::windows1252;
  return decode_text(body, encoding);
}

}  // namespace quarn::crash
