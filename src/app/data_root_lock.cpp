#include "app/data_root_lock.hpp"

#include <thread>

#include "core/logging.hpp"
#include "core/paths.hpp"

namespace quarn {

namespace fs = std::filesystem;

Result<std::optional<platform::FileLock>> lock_data_root(const fs::path& root, std::chrono::milliseconds patience) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail(AppError::io(ec));
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto lock = platform::FileLock::try_lock(root / std::string(kDataRootLockName));
    if (!lock) return fail(AppError::io(lock.error()));
    if (*lock || std::chrono::steady_clock::now() >= give_up) return std::move(*lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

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

bool is_abandoned_part_name(std::string_view name) {
  // "<name>." + 12 hex digits (the process) + "-" + the transfer's count in hex + ".part".
  constexpr std::string_view kEnd = ".part";
  constexpr std::size_t kProcessDigits = 12, kMaxCountDigits = 16;
  if (!name.ends_with(kEnd)) return false;
  name.remove_suffix(kEnd.size());
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  auto token = name.substr(dot + 1);
  auto dash = token.find('-');
  if (dash != kProcessDigits) return false;
  auto count = token.substr(dash + 1);
  return all_lower_hex(token.substr(0, dash)) && !count.empty() && count.size() <= kMaxCountDigits &&
         all_lower_hex(count);
}

std::size_t remove_interrupted_leftovers(const fs::path& root) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    std::error_code type_ec;
    auto type = entry.symlink_status(type_ec).type();
    if (type_ec) continue;
    auto name = path_to_utf8(entry.path().filename());
    if (type == fs::file_type::directory) {
      if (it.depth() == 0 && (name == "assets" || name == "libraries")) it.disable_recursion_pending();
      continue;
    }
    if (type != fs::file_type::regular) continue;
    bool save = is_interrupted_save_name(name);
    if (!save && !is_abandoned_part_name(name)) continue;
    std::error_code rm;
    if (fs::remove(entry.path(), rm)) {
      ++removed;
      log()->info("removed {}, left behind by an interrupted {}", path_to_utf8(entry.path()), save ? "save" : "download");
    }
  }
  return removed;
}

}  // namespace quarn
