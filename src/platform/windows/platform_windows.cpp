#include <windows.h>
#include <shlobj.h>

#include "platform/platform.hpp"

namespace quarn::platform {

const char* const java_executable_name = "javaw.exe";
const char* const classpath_separator = ";";
const char* const library_os_name = "windows";
const char* const java_runtime_platform = "windows-x64";

std::optional<std::filesystem::path> roaming_data_dir() {
  PWSTR raw = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw))) {
    CoTaskMemFree(raw);
    return std::nullopt;
  }
  std::filesystem::path p(raw);
  CoTaskMemFree(raw);
  return p;
}

// The system heap needs no such setting.
void keep_freed_memory() {}

}  // namespace quarn::platform
