#include "core/text_case.hpp"

#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include "core/utf8.hpp"

namespace quarn {

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// The root locale: no Turkish or Lithuanian special rules.
UCaseMap* root_case_map() {
  static std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> m(ucasemap_open("", U_FOLD_CASE_DEFAULT, &err));
    if (U_FAILURE(err)) m.reset();
    return m;
  }();
  return map.get();
}

}  // namespace

namespace {

using CaseFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view utf8, CaseFn fn) {
  UCaseMap* map = root_case_map();
  if (!map || utf8.empty() || !is_valid_utf8(utf8)) return std::string(utf8);
  // A case mapping grows a text by at most a factor of three; ICU reports the exact size when
  // the buffer is short.
  std::string out(utf8.size() * 3 + 4, '\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n =
      fn(map, out.data(), static_cast<int32_t>(out.size()), utf8.data(), static_cast<int32_t>(utf8.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(n), '\0');
    err = U_ZERO_ERROR;
    n = fn(map, out.data(), n, utf8.data(), static_cast<int32_t>(utf8.size()), &err);
  }
  if (U_FAILURE(err)) return std::string(utf8);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::string unicode_lower(std::string_view utf8) { return map_case(utf8, ucasemap_utf8ToLower); }

std::string unicode_upper(std::string_view utf8) { return map_case(utf8, ucasemap_utf8ToUpper); }

namespace {
char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = ascii_lower_char(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  return true;
}

bool ascii_starts_with_nocase(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i)
    if (ascii_lower_char(text[i]) != lower_prefix[i]) return false;
  return true;
}

}  // namespace quarn
