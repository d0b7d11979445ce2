#include "core/relative_path.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "platform/files.hpp"

namespace quarn {

namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_upper(std::string_view a, std::string_view upper) {
  return a.size() == upper.size() &&
         std::equal(a.begin(), a.end(), upper.begin(), [](char x, char y) { return ascii_upper(x) == y; });
}

// Control characters, and the characters Windows keeps out of file names (wildcards, quotes,
// redirections): refused on every system, so a pack fails alike everywhere and early.
bool has_refused_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || std::string_view("<>\"|?*").find(c) != std::string_view::npos;
  });
}

}  // namespace

bool is_windows_reserved_name(std::string_view part) {
  if (!part.empty() && (part.back() == '.' || part.back() == ' ')) return true;
  auto stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> fixed{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (auto name : fixed)
    if (equals_upper(stem, name)) return true;
  if (stem.size() < 4 || !(equals_upper(stem.substr(0, 3), "COM") || equals_upper(stem.substr(0, 3), "LPT")))
    return false;
  auto number = stem.substr(3);
  // Windows takes the superscript digits one to three (U+00B9, U+00B2, U+00B3) for these
  // devices as well.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00b9" || number == "\u00b2" ||
         number == "\u00b3";
}

NameRules NameRules::host() { return NameRules{platform::is_reserved_file_name}; }
NameRules NameRules::windows() { return NameRules{is_windows_reserved_name}; }

std::optional<std::filesystem::path> relative_path_parts(std::string_view text, NameRules rules) {
  if (text.empty() || text.front() == '/' || text.front() == '\\') return std::nullopt;
  if (text.find(':') != std::string_view::npos || has_refused_character(text)) return std::nullopt;
  std::filesystem::path out;
  bool first = true;
  bool any = false;
  while (true) {
    auto sep = text.find_first_of("/\\");
    std::string_view part = text.substr(0, sep);
    if (part == "." && first) return std::nullopt;
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (rules.reserved && rules.reserved(part)) return std::nullopt;
      out /= path_from_utf8(part);
      any = true;
    }
    first = false;
    if (sep == std::string_view::npos) break;
    text = text.substr(sep + 1);
  }
  if (!any) return std::nullopt;
  return out;
}

namespace {
AppError unsafe(std::string_view text, std::string_view what) {
  AppError e = AppError::other(what.empty() ? fmt::format("unsafe path: {}", text)
                                            : fmt::format("unsafe path in {}: {}", what, text));
  e.cause = Cause::UnsafePath;
  e.path = std::string(text);
  return e;
}
}  // namespace

Result<std::filesystem::path> check_relative_path(std::string_view text, std::string_view what) {
  auto parts = relative_path_parts(text);
  if (!parts) return fail(unsafe(text, what));
  return std::move(*parts);
}

Result<std::filesystem::path> join_below(const std::filesystem::path& base, std::string_view text,
                                         std::string_view what) {
  auto rel = check_relative_path(text, what);
  if (!rel) return fail(rel.error());
  auto root = base.lexically_normal();
  auto joined = (base / *rel).lexically_normal();
  // Below `base`: the normalised base is a strict prefix of the normalised result, part by part.
  auto [b, j] = std::mismatch(root.begin(), root.end(), joined.begin(), joined.end());
  bool trailing_empty = b != root.end() && b->empty() && std::next(b) == root.end();
  if ((b != root.end() && !trailing_empty) || j == joined.end()) return fail(unsafe(text, what));
  return joined;
}

}  // namespace quarn
