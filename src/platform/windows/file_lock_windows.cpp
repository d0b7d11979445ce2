#include <windows.h>

#include <utility>

#include "platform/file_lock.hpp"

namespace quarn::platform {

namespace {
HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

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
  // Closing the handle drops the lock taken through it.
  if (handle_ != kNone) CloseHandle(as_handle(std::exchange(handle_, kNone)));
}

std::expected<std::optional<FileLock>, std::error_code> FileLock::try_lock(const std::filesystem::path& path) {
  // Shared access for everyone: the exclusion is the byte-range lock, not the sharing mode. No
  // security attributes: the handle is not inherited by child processes.
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::unexpected(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  FileLock lock(reinterpret_cast<std::intptr_t>(h));
  OVERLAPPED whole{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return std::optional<FileLock>{};
    return std::unexpected(std::error_code(static_cast<int>(err), std::system_category()));
  }
  return std::optional<FileLock>(std::move(lock));
}

}  // namespace quarn::platform
