#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/files.hpp"

namespace quarn::platform {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

Status write_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
  if (f.fd < 0) return fail(AppError::io(last_error(), path));
  while (!bytes.empty()) {
    ssize_t n = ::write(f.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io(last_error(), path));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(f.fd) != 0) return fail(AppError::io(last_error(), path));
  if (::close(std::exchange(f.fd, -1)) != 0) return fail(AppError::io(last_error(), path));
  return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(AppError::io(last_error(), to));
  return {};
}

Result<bool> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return fail(AppError::io(last_error(), from));
  // A file system without the flag: test, then rename.
  struct stat st{};
  if (::lstat(to.c_str(), &st) == 0) return false;
  if (errno != ENOENT) return fail(AppError::io(last_error(), from));
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(AppError::io(last_error(), from));
  return true;
}

void sync_directory(const std::filesystem::path& dir) {
  Fd d{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) ::fsync(d.fd);
}

namespace {

AppError not_regular(const std::filesystem::path& path) {
  return AppError::io_message(path.string() + " is not a regular file");
}

AppError too_long(const std::filesystem::path& path, std::uint64_t limit) {
  return AppError::io_message(Cause::FileTooLarge,
                              path.string() + " is larger than " + std::to_string(limit) + " bytes", path);
}

Result<std::string> read_all(int fd, const std::filesystem::path& path, std::uint64_t limit) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io(last_error(), path));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) return fail(too_long(path, limit));
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fail(AppError::io(last_error(), path));
  if (!S_ISREG(st.st_mode)) return fail(not_regular(path));
  // Non-blocking, so that a FIFO put there since the check cannot hold the open; the second
  // check then refuses it.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (f.fd < 0) return fail(AppError::io(last_error(), path));
  if (::fstat(f.fd, &st) != 0) return fail(AppError::io(last_error(), path));
  if (!S_ISREG(st.st_mode)) return fail(not_regular(path));
  if (static_cast<std::uint64_t>(st.st_size) > limit) return fail(too_long(path, limit));
  return read_all(f.fd, path, limit);
}

std::string file_name_key(std::string_view utf8) { return std::string(utf8); }

bool is_reserved_file_name(std::string_view) { return false; }

Result<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fail(AppError::io(last_error()));
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

}  // namespace quarn::platform

namespace quarn::platform {

NewFile::NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

NewFile::~NewFile() {
  if (is_open()) ::close(static_cast<int>(handle_));
}

Result<NewFile> NewFile::create(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(AppError::io(last_error(), path));
  NewFile f;
  f.handle_ = fd;
  return f;
}

Status NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io(last_error()));
    }
    if (n == 0) return fail(AppError::io(std::error_code(EIO, std::generic_category())));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status NewFile::close() {
  int fd = static_cast<int>(std::exchange(handle_, kClosed));
  // Starts the write-back now, so that the disk works while the rest downloads and the
  // file-system sync before an install's marker finds little left to do.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(fd) != 0) return fail(AppError::io(last_error()));
  return {};
}

Status sync_filesystem(const std::filesystem::path& dir) {
  Fd d{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd < 0) return fail(AppError::io(last_error(), dir));
  if (::syncfs(d.fd) != 0) return fail(AppError::io(last_error(), dir));
  return {};
}

}  // namespace quarn::platform
