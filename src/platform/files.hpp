#pragma once
// The file operations whose durability the platform decides (an atomic save needs the new
// bytes on disk before they replace the old file), and what identifies a file.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace quarn::platform {

// Creates `path` (which must not exist), writes all bytes and flushes them to the disk.
Status write_new_file_synced(const std::filesystem::path& path, std::string_view bytes);
// Replaces `to` with `from` in one step.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames `from` to `to` unless the file system reports something at `to`: then nothing is
// changed and the answer is false. The test and the rename are one step where the file system
// offers that.
Result<bool> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a rename inside `dir` durable, where the platform needs that; best effort.
void sync_directory(const std::filesystem::path& dir);
// A name the file system would not keep as given (Windows: a device name such as "CON" or
// "com1.txt", or a trailing dot or space). Linux has none.
bool is_reserved_file_name(std::string_view name);
// Whole-file read of a regular file (a link to one counts). Anything else (a FIFO, a device, a
// folder) is refused with an Io error naming the path, without waiting on it, and so is a file
// longer than `limit` bytes (also one that grows past it while it is read). A missing file is
// the system's "no such file" error.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t limit);

// What tells a file on disk from any other without reading it. A file replaced or rewritten in
// place gets another identity even when its size and modification time were kept (cp -p, tar,
// rsync -a): the change time is the system's own and cannot be set back.
struct FileIdentity {
  std::uint64_t device = 0;  // Linux: the device; Windows: the volume's serial number
  std::uint64_t inode = 0;   // Linux: the inode; Windows: the file index
  std::uint64_t size = 0;
  std::int64_t changed = 0;  // the change time, in the system's own unit

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` leads to (links followed). Io when it cannot be looked at.
Result<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace quarn::platform

namespace quarn::platform {

// A file that a download writes: created new (an existing file is an error, never reused), filled
// piece by piece, then closed.
class NewFile {
 public:
  NewFile() = default;
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  ~NewFile();  // closes an open file, ignoring errors
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  static Result<NewFile> create(const std::filesystem::path& path);
  bool is_open() const { return handle_ != kClosed; }
  Status write(std::string_view bytes);
  // Closes the file. Its bytes are on their way to the disk: where the platform can make a whole
  // file system durable at once (sync_filesystem) their write-back has started; elsewhere they
  // are flushed here.
  Status close();

 private:
  static constexpr long long kClosed = -1;
  long long handle_ = kClosed;
};

// Makes everything written so far to the file system holding `dir` durable, where the platform
// offers that (Linux: syncfs); elsewhere files are flushed as they are closed and this does
// nothing.
Status sync_filesystem(const std::filesystem::path& dir);

}  // namespace quarn::platform
