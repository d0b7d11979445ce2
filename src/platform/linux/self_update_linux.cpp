#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/self_update.hpp"

namespace quarn::platform {

const UpdateKeys update_manifest_keys{"url_linux", "sha1_linux"};
const ExecutableKind native_executable_kind = ExecutableKind::Elf;
const char* const executable_suffix = "";

std::optional<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

std::error_code make_executable(const std::filesystem::path& file) {
  if (::chmod(file.c_str(), 0755) != 0) return {errno, std::system_category()};
  return {};
}

}  // namespace quarn::platform
