#pragma once
// An exclusive lock on a file, for one process at a time. The system drops it when the holder
// ends however it ends (a kill included), so a lock file left on disk is never stale. Child
// processes do not inherit it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

namespace quarn::platform {

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool held() const { return handle_ != kNone; }

  // Opens `path` (created empty when missing, never truncated) and takes its lock without
  // waiting. No value when another process holds it; the error is the system's.
  static std::expected<std::optional<FileLock>, std::error_code> try_lock(const std::filesystem::path& path);

 private:
  // The file descriptor or HANDLE, held as an integer so that this header names no OS type.
  static constexpr std::intptr_t kNone = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();

  std::intptr_t handle_ = kNone;
};

}  // namespace quarn::platform
