#include "updater/cleanup.hpp"

#include <system_error>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/paths.hpp"
#include "platform/self_update.hpp"
#include "updater/update.hpp"

namespace quarn {

namespace fs = std::filesystem;

std::vector<fs::path> old_exe_candidates() {
  std::vector<fs::path> out;
  auto add = [&](const std::optional<fs::path>& program) {
    if (!program || program->filename().empty()) return;
    auto old = old_file_for(*program);
    for (const auto& seen : out)
      if (seen == old) return;
    out.push_back(std::move(old));
  };
  add(platform::running_executable());
  // An AppImage runs from a mounted image, so its update replaced the file APPIMAGE names and
  // left the old one beside that file.
  add(update_target());
  return out;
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

void cleanup_old_exe() {
  for (auto& old : old_exe_candidates()) {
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
