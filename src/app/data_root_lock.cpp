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

namespace {
// Both kinds of leftover names start with a dot or end in ".part": a test on the native name
// that spares the others a conversion.
bool may_be_leftover(const fs::path::string_type& name) {
  constexpr std::string_view kPart = ".part";
  if (!name.empty() && name.front() == '.') return true;
  if (name.size() < kPart.size()) return false;
  for (std::size_t i = 0; i < kPart.size(); ++i)
    if (name[name.size() - kPart.size() + i] != static_cast<fs::path::value_type>(kPart[i])) return false;
  return true;
}
}  // namespace

std::size_t remove_interrupted_leftovers(const fs::path& root) {
  std::size_t removed = 0;
  std::error_code ec;
  bool download_tree = false;  // under assets/ or libraries/, where only transfers write
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    // The type comes from the folder listing where the file system gives one, so the tens of
    // thousands of files of the asset and library trees cost no call each. Links are neither
    // followed nor removed.
    std::error_code type_ec;
    bool link = entry.is_symlink(type_ec) || type_ec;
    if (it.depth() == 0) {
      auto top = entry.path().filename();
      download_tree = !link && entry.is_directory(type_ec) && (top == "assets" || top == "libraries");
    }
    if (link || !entry.is_regular_file(type_ec) || type_ec) continue;
    auto file = entry.path().filename();
    if (!may_be_leftover(file.native())) continue;
    auto name = path_to_utf8(file);
    bool save = !download_tree && is_interrupted_save_name(name);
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
