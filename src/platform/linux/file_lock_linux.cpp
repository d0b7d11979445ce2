#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "platform/file_lock.hpp"

namespace quarn::platform {

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  // Closing the only descriptor of the open file drops its flock.
  if (handle_ != kNone) ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

std::expected<std::optional<FileLock>, std::error_code> FileLock::try_lock(const std::filesystem::path& path) {
  // O_CLOEXEC: a game started while the lock is held must not keep it after we end.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  FileLock lock(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::optional<FileLock>{};
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  return std::optional<FileLock>(std::move(lock));
}

}  // namespace quarn::platform
