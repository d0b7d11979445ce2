#include <windows.h>

#include <string>

#include "platform/self_update.hpp"

namespace quarn::platform {

namespace {

std::error_code error_from(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

}  // namespace

const UpdateKeys update_manifest_keys{"url", "sha1"};
const ExecutableKind native_executable_kind = ExecutableKind::WindowsExe;

std::optional<std::filesystem::path> running_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

unsigned long current_process_id() { return GetCurrentProcessId(); }

std::error_code make_executable(const std::filesystem::path&) { return {}; }

std::optional<SwapFailure> replace_program(const std::filesystem::path& replacement,
                                           const std::filesystem::path& target, const std::filesystem::path& backup,
                                           const std::function<void(int step)>& after_step) {
  auto step = [&](int n) {
    if (after_step) after_step(n);
  };
  step(0);
  // The new program's bytes are on the disk before its name is.
  HANDLE file = CreateFileW(replacement.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SwapFailure{SwapStage::Backup, error_from(GetLastError())};
  BOOL flushed = FlushFileBuffers(file);
  DWORD flush_error = flushed ? 0 : GetLastError();
  CloseHandle(file);
  if (!flushed) return SwapFailure{SwapStage::Backup, error_from(flush_error)};
  step(1);
  if (!DeleteFileW(backup.c_str())) {
    DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return SwapFailure{SwapStage::Backup, error_from(e)};
  }
  step(2);
  // A running program cannot be deleted or overwritten, only renamed: the system's replace
  // renames it to the backup name and the new file to its name.
  if (ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(),
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
    step(3);
    return std::nullopt;
  }
  DWORD e = GetLastError();
  switch (e) {
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      // The running program already has the backup name and the new one did not take its
      // place: the program goes back to its name.
      MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
      return SwapFailure{SwapStage::Place, error_from(e)};
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
      // With a backup name given, both files keep their names.
      return SwapFailure{SwapStage::Place, error_from(e)};
    default:
      // ERROR_UNABLE_TO_REMOVE_REPLACED and the rest: the target was not moved.
      return SwapFailure{SwapStage::Backup, error_from(e)};
  }
}

}  // namespace quarn::platform
