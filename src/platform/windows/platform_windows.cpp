#include <windows.h>
#include <shellapi.h>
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

std::vector<std::string> utf8_arguments(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words) return out;
  for (int i = 1; i < count; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, words[i], -1, text.data(), n, nullptr, nullptr);
    out.push_back(std::move(text));
  }
  LocalFree(words);
  return out;
}

}  // namespace quarn::platform
