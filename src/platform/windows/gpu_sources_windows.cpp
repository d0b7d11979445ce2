#include <windows.h>

#include "platform/gpu_sources.hpp"

namespace quarn::platform {

namespace {

// The system folder (normally C:\Windows\System32), so that no program of the same name in the
// current folder or on PATH is started in its place.
std::filesystem::path system_dir() {
  wchar_t buffer[MAX_PATH];
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\System32";
  return std::filesystem::path(std::wstring(buffer, n));
}

}  // namespace

std::vector<GpuNameSource> gpu_name_sources() {
  auto sys = system_dir();
  return {
      {sys / L"wbem" / L"WMIC.exe",
       {"path", "Win32_VideoController", "get", "Name", "/value"},
       GpuNameSource::Output::ValueListing},
      {sys / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe",
       {"-NoProfile", "-Command", "(Get-CimInstance Win32_VideoController | Select-Object -First 1).Name"},
       GpuNameSource::Output::WholeText},
  };
}

std::string gpu_name_from_system_files() { return {}; }

}  // namespace quarn::platform
