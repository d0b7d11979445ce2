#include "updater/version.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quarn {

namespace {

std::optional<std::uint32_t> read_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> numbers_of(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (;;) {
    auto dot = text.find('.');
    if (auto n = read_part(text.substr(0, dot))) out.push_back(*n);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return out;
}

}  // namespace

bool is_newer_version(std::string_view candidate, std::string_view current) {
  auto a = numbers_of(candidate);
  auto b = numbers_of(current);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::uint32_t x = i < a.size() ? a[i] : 0;
    std::uint32_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace quarn
