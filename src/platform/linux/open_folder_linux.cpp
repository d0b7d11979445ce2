#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "core/process.hpp"
#include "platform/platform.hpp"

namespace quarn::platform {

const char* const folder_opener = "xdg-open";
const char* const folder_opener_name = "xdg-open";

std::expected<void, std::string> open_folder(const std::filesystem::path& dir, const std::filesystem::path& opener) {
  ProcessOptions options;
  options.program = opener;
  options.args = {dir.string()};
  options.search_path = true;
  auto child = Process::spawn(options);
  if (!child) {
    const auto& e = child.error();
    if (!e.io_code) return std::unexpected(e.text);
    return std::unexpected(fmt::format("{} (os error {})", e.io_code.message(), e.io_code.value()));
  }
  // xdg-open says by its exit status whether a program took the folder (3: none found, 4: it
  // failed). It usually ends at once; one still running after a short while has handed the folder
  // on, and is left to finish on its own.
  const auto verdict_by = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    auto ended = child->try_wait();
    if (!ended) break;
    if (*ended) {
      const ExitStatus& status = **ended;
      if (status.code == 0) return {};
      if (status.code) return std::unexpected(fmt::format("exited with status {}", *status.code));
      return std::unexpected(fmt::format("ended by signal {}", status.signal));
    }
    if (std::chrono::steady_clock::now() >= verdict_by) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  try {
    // The opener may outlive the command (some hand the folder to a browser and stay); a
    // thread of its own waits for it so that it is never left as a zombie.
    std::thread([process = std::move(*child)]() mutable { (void)process.wait(); }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays unreaped until the launcher exits; the folder was
    // opened all the same.
  }
  return {};
}

}  // namespace quarn::platform
