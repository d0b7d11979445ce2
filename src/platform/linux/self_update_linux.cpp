#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/self_update.hpp"

namespace quarn::platform {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Writes what the system holds of the file or folder to the disk.
std::error_code sync_path(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code ec;
  if (::fsync(fd) != 0) ec = last_error();
  ::close(fd);
  return ec;
}

}  // namespace

const UpdateKeys update_manifest_keys{"url_linux", "sha1_linux"};
const ExecutableKind native_executable_kind = ExecutableKind::Elf;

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

std::optional<SwapFailure> replace_program(const std::filesystem::path& replacement,
                                           const std::filesystem::path& target, const std::filesystem::path& backup,
                                           const std::function<void(int step)>& after_step) {
  auto step = [&](int n) {
    if (after_step) after_step(n);
  };
  step(0);
  // The new program's bytes are on the disk before its name is.
  if (auto ec = sync_path(replacement, O_RDONLY)) return SwapFailure{SwapStage::Backup, ec};
  step(1);
  if (::unlink(backup.c_str()) != 0 && errno != ENOENT) return SwapFailure{SwapStage::Backup, last_error()};
  step(2);
  if (::link(target.c_str(), backup.c_str()) != 0) {
    // A file system without hard links (FAT on a stick): the backup is a copy.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return SwapFailure{SwapStage::Backup, last_error()};
    std::error_code ec;
    std::filesystem::copy_file(target, backup, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      std::error_code ignore;
      std::filesystem::remove(backup, ignore);
      return SwapFailure{SwapStage::Backup, ec};
    }
  }
  step(3);
  // One rename: the target's name goes from the old program straight to the new one.
  if (::rename(replacement.c_str(), target.c_str()) != 0) {
    auto ec = last_error();
    ::unlink(backup.c_str());
    return SwapFailure{SwapStage::Place, ec};
  }
  step(4);
  auto folder = target.parent_path();
  (void)sync_path(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
  step(5);
  return std::nullopt;
}

}  // namespace quarn::platform
