#include "core/temporary_names.hpp"

#include <atomic>
#include <random>

#include <fmt/format.h>

#include "core/hex.hpp"

namespace quarn {

namespace fs = std::filesystem;

fs::path part_path(const fs::path& destination, std::string_view token) {
  auto out = destination;
  if (destination.has_extension()) out.replace_extension();
  out += "." + std::string(token) + ".part";
  return out;
}

fs::path part_path(const fs::path& destination) {
  auto out = destination;
  if (destination.has_extension())
    out.replace_extension("part");
  else
    out += ".part";
  return out;
}

std::string_view process_part_token() {
  // Random per process (process ids repeat, also across machines that share a folder).
  static const std::string token = [] {
    std::random_device rd;
    return fmt::format("{:012x}", (static_cast<std::uint64_t>(rd()) << 32 | rd()) & 0xffffffffffffull);
  }();
  return token;
}

std::string unique_part_token() {
  // The process's part, counted per transfer.
  static std::atomic<std::uint64_t> counter{0};
  return fmt::format("{}-{:x}", process_part_token(), counter.fetch_add(1));
}

bool is_interrupted_save_name(std::string_view name) {
  // ".<name>.tmp-" and exactly twelve lower-case hex digits (six random bytes).
  constexpr std::string_view kMark = ".tmp-";
  constexpr std::size_t kDigits = 12;
  if (name.size() < 1 + 1 + kMark.size() + kDigits || name.front() != '.') return false;
  if (!is_lower_hex(name.substr(name.size() - kDigits))) return false;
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
  if (!is_lower_hex(token.substr(0, dash)) || count.empty() || count.size() > kMaxCountDigits || !is_lower_hex(count))
    return std::nullopt;
  if (count.size() > 1 && count.front() == '0') return std::nullopt;  // the count is written without leading zeros
  return token;
}

AppError temporary_name_error(const std::string& name) {
  // A name from outside that the launcher keeps for its own unfinished files.
  AppError e = AppError::io_message(name + " is named like a temporary file and is not written");
  e.cause = Cause::UnsafePath;
  e.path = name;
  return e;
}

}  // namespace quarn
