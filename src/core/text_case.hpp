#pragma once
// Unicode text helpers over ICU: the full, language-independent lower-case mapping (one
// character may become several, a final sigma becomes ς), and the ASCII case of protocol text.
// UTF-8 validity is is_valid_utf8 (core/utf8.hpp).

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

// The full default lower-case form of UTF-8 text. Text that is not valid UTF-8 is returned
// unchanged.
std::string unicode_lower(std::string_view utf8);
// The full default upper-case form (ß becomes SS), with the same rules.
std::string unicode_upper(std::string_view utf8);

// Orders the items stably by the full lower-case form of key(item), compared as UTF-8 bytes (the
// name order of the mod and pack lists); each key is mapped once.
template <class T, class Key>
void sort_by_lower_name(std::vector<T>& items, Key key) {
  std::vector<std::pair<std::string, T>> keyed;
  keyed.reserve(items.size());
  for (auto& item : items) {
    auto lower = unicode_lower(key(item));
    keyed.emplace_back(std::move(lower), std::move(item));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& entry : keyed) items.push_back(std::move(entry.second));
}

// ASCII-only case for protocol text (schemes, host and header names, hex digests, log levels):
// A-Z become a-z, every other byte stays.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
// Whether `text` starts with `lower_prefix` (given in lower case), ignoring ASCII case.
bool ascii_starts_with_nocase(std::string_view text, std::string_view lower_prefix);

}  // namespace quarn
