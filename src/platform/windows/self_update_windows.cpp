#include <windows.h>

#include <string>

#include "platform/self_update.hpp"

namespace quarn::platform {

const UpdateKeys update_manifest_keys{"url", "sha1"};
const ExecutableKind native_executable_kind = ExecutableKind::WindowsExe;
const char* const executable_suffix = ".exe";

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

}  // namespace quarn::platform
