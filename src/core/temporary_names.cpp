#include "core/temporary_names.hpp"

namespace quarn {

namespace {
bool all_lower_hex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
}  // namespace

bool is_interrupted_save_name(std::string_view name) {
  // ".<name>.tmp-" and exactly twelve lower-case hex digits (six random bytes).
  constexpr std::string_view kMark = ".tmp-";
  constexpr std::size_t kDigits = 12;
  if (name.size() < 1 + 1 + kMark.size() + kDigits || name.front() != '.') return false;
  if (!all_lower_hex(name.substr(name.size() - kDigits))) return false;
  return name.substr(name.size() - kDigits - kMark.size(), kMark.size()) == kMark;
}

std::optional<std::string_view> part_name_token(std::string_view name) {
  // "<name>." + 12 hex digits (the process) + "-" + the transfer's count in hex + ".part".
  constexpr std::string_view kEnd = ".part";
  constexpr std::size_t kProcessDigits = 12, kMaxCountDigits = 16;
  if (!name.ends_with(kEnd)) return std::nullopt;
  name.remove_suffix(kEnd.size());
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  auto token = name.substr(dot + 1);
  auto dash = token.find('-');
  if (dash != kProcessDigits) return std::nullopt;
  auto count = token.substr(dash + 1);
  if (!all_lower_hex(token.substr(0, dash)) || count.empty() || count.size() > kMaxCountDigits || !all_lower_hex(count))
    return std::nullopt;
  if (count.size() > 1 && count.front() == '0') return std::nullopt;  // the count is written without leading zeros
  return token;
}

AppError temporary_name_error(const std::string& name) {
  return AppError::io_message(name + " is named like a temporary file and is not written");
}

}  // namespace quarn
