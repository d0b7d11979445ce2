#include "updater/cleanup.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/paths.hpp"
#include "core/temporary_names.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "platform/self_update.hpp"
#include "updater/update.hpp"

namespace quarn {

namespace fs = std::filesystem;

std::vector<fs::path> update_swap_targets() {
  std::vector<fs::path> out;
  auto add = [&](std::optional<fs::path> program) {
    if (!program || program->filename().empty()) return;
    for (const auto& seen : out)
      if (seen == *program) return;
    out.push_back(std::move(*program));
  };
  add(platform::running_executable());
  // An AppImage runs from a mounted image, so its update replaced the file APPIMAGE names and
  // left the old one beside that file. That file is named even when it is missing: an update
  // cut short may have left only its ".old".
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage && is_valid_utf8(appimage))
    add(path_from_utf8(appimage));
  return out;
}

std::vector<fs::path> old_exe_candidates() {
  std::vector<fs::path> out;
  for (const auto& target : update_swap_targets()) {
    auto old = old_file_for(target);
    if (std::find(out.begin(), out.end(), old) == out.end()) out.push_back(std::move(old));
  }
  return out;
}

bool restore_interrupted_swap(const fs::path& target) {
  std::error_code ec;
  auto old = old_file_for(target);
  if (!fs::is_regular_file(fs::symlink_status(old, ec))) return false;
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return false;
  ec.clear();
  fs::rename(old, target, ec);
  if (ec) {
    spdlog::warn("could not put the launcher {} back in place: {}", path_to_utf8(old), ec.message());
    return false;
  }
  spdlog::warn("an interrupted update left only {}; it is back in place", path_to_utf8(old));
  return true;
}

void remove_old_exe_retrying(fs::path old_file, int attempts, std::chrono::milliseconds pause) {
  std::error_code ec;
  for (int i = 0; i < attempts; ++i) {
    ec.clear();
    if (fs::remove(old_file, ec) && !ec) return;
    std::this_thread::sleep_for(pause);
  }
  spdlog::warn("could not remove the previous launcher {}: {}", path_to_utf8(old_file),
               ec ? ec.message() : std::string("it is gone"));
}

std::size_t remove_abandoned_update_downloads(const std::vector<fs::path>& targets) {
  std::size_t removed = 0;
  for (const auto& target : targets) {
    if (target.parent_path().empty()) continue;
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
      const auto name = it->path().filename();
      const auto text = path_to_utf8(name);
      const auto token = part_name_token(text);
      if (!token || token->starts_with(process_part_token())) continue;
      if (part_path(target, *token).filename() != name) continue;
      std::error_code type_ec;
      if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
      std::error_code remove_ec;
      if (fs::remove(it->path(), remove_ec)) {
        ++removed;
        spdlog::info("removed {}, the download of an update that did not finish", path_to_utf8(it->path()));
      } else if (remove_ec) {
        spdlog::warn("could not remove {}, the download of an update that did not finish: {}", path_to_utf8(it->path()),
                     remove_ec.message());
      }
    }
  }
  return removed;
}

void cleanup_old_exe() {
  for (const auto& target : update_swap_targets()) {
    // The program went missing while its old copy stays: that copy is the launcher.
    if (restore_interrupted_swap(target)) continue;
    auto old = old_file_for(target);
    std::error_code ec;
    (void)fs::symlink_status(old, ec);
    if (ec) continue;  // nothing there
    try {
      std::thread([old]() mutable { remove_old_exe_retrying(std::move(old)); }).detach();
    } catch (const std::system_error& e) {
      spdlog::warn("could not start removing the previous launcher {}: {}", path_to_utf8(old), e.what());
    }
  }
}

}  // namespace quarn
