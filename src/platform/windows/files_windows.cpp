#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/relative_path.hpp"
#include "platform/files.hpp"

namespace quarn::platform {

namespace {
std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
}  // namespace

Status write_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  Handle f{CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return fail(AppError::io(last_error(), path));
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(f.h, bytes.data(), chunk, &written, nullptr)) return fail(AppError::io(last_error(), path));
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(f.h)) return fail(AppError::io(last_error(), path));
  return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(AppError::io(last_error(), to));
  return {};
}

Result<bool> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  auto why = GetLastError();
  if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS) return false;
  return fail(AppError::io({static_cast<int>(why), std::system_category()}, from));
}

void sync_directory(const std::filesystem::path&) {}

namespace {

std::string utf8_text(const std::filesystem::path& path) {
  auto name = path.u8string();
  return std::string(name.begin(), name.end());
}

AppError too_long(const std::filesystem::path& path, std::uint64_t limit) {
  return AppError::io_message(Cause::FileTooLarge,
                              utf8_text(path) + " is larger than " + std::to_string(limit) + " bytes", path);
}

Result<std::string> read_all(HANDLE h, const std::filesystem::path& path, std::uint64_t limit) {
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) return fail(AppError::io(last_error(), path));
    if (got == 0) break;
    if (out.size() + got > limit) return fail(too_long(path, limit));
    out.append(buf, got);
  }
  return out;
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
  Handle f{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return fail(AppError::io(last_error(), path));
  // A named pipe or a device opens like a file; only files on a disk are read.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(f.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(f.h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail(AppError::io_message(utf8_text(path) + " is not a regular file"));
  if (((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > limit)
    return fail(too_long(path, limit));
  return read_all(f.h, path, limit);
}

std::string file_name_key(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wide_length);
  // Without LCMAP_LINGUISTIC_CASING the mapping is the file system's own (simple, one UTF-16
  // unit to one), so the text keeps its length.
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), wide_length, upper.data(), wide_length,
                    nullptr, nullptr, 0) != wide_length)
    upper = wide;
  int narrow_length = WideCharToMultiByte(CP_UTF8, 0, upper.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(narrow_length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, upper.data(), wide_length, out.data(), narrow_length, nullptr, nullptr);
  return out;
}

bool is_reserved_file_name(std::string_view name) { return is_windows_reserved_name(name); }

Result<FileIdentity> file_identity(const std::filesystem::path& path) {
  // Attributes only, shared every way: the file may be a running program. The folder flag lets
  // a folder be looked at too.
  Handle f{CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return fail(AppError::io(last_error()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(f.h, &info)) return fail(AppError::io(last_error()));
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(f.h, FileBasicInfo, &basic, sizeof basic)) return fail(AppError::io(last_error()));
  return FileIdentity{
      info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, basic.ChangeTime.QuadPart};
}

}  // namespace quarn::platform

namespace quarn::platform {

namespace {
HANDLE as_handle(long long h) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h)); }
}  // namespace

NewFile::NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (is_open()) CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

NewFile::~NewFile() {
  if (is_open()) CloseHandle(as_handle(handle_));
}

Result<NewFile> NewFile::create(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(AppError::io(last_error(), path));
  NewFile f;
  f.handle_ = static_cast<long long>(reinterpret_cast<std::intptr_t>(h));
  return f;
}

Status NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr)) return fail(AppError::io(last_error()));
    if (written == 0) return fail(AppError::io(std::error_code(ERROR_WRITE_FAULT, std::system_category())));
    bytes.remove_prefix(written);
  }
  return {};
}

Status NewFile::close() {
  HANDLE h = as_handle(std::exchange(handle_, kClosed));
  // Windows has no cheap whole-volume flush for a normal user: each file is flushed here.
  bool flushed = FlushFileBuffers(h);
  auto why = last_error();
  bool closed = CloseHandle(h);
  if (!flushed) return fail(AppError::io(why));
  if (!closed) return fail(AppError::io(last_error()));
  return {};
}

Status sync_filesystem(const std::filesystem::path&) { return {}; }

}  // namespace quarn::platform
