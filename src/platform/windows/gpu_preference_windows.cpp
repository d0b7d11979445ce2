#include <windows.h>

#include <system_error>

#include "platform/gpu_preference.hpp"

namespace quarn::platform {

const bool has_gpu_preference = true;

namespace {

constexpr const wchar_t* kKey = L"Software\\Microsoft\\DirectX\\UserGpuPreferences";
constexpr wchar_t kHighPerformance[] = L"GpuPreference=2;";

std::string os_error_text(LONG code) {
  return std::error_code(static_cast<int>(code), std::system_category()).message() + " (os error " +
         std::to_string(code) + ")";
}

// The value name: the path as text, invalid parts already replaced when it was built.
std::wstring value_name(const std::filesystem::path& p) { return p.wstring(); }

}  // namespace

std::expected<bool, std::string> set_high_performance_gpu(const std::vector<std::filesystem::path>& programs) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
  if (rc != ERROR_SUCCESS) return std::unexpected("registry: " + os_error_text(rc));
  bool any = false;
  for (const auto& p : programs) {
    auto name = value_name(p);
    rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kHighPerformance),
                        sizeof(kHighPerformance));
    if (rc == ERROR_SUCCESS) any = true;
  }
  RegCloseKey(key);
  return any;
}

std::expected<bool, std::string> remove_high_performance_gpu(const std::vector<std::filesystem::path>& programs) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return std::unexpected("registry open: " + os_error_text(rc));
  bool any = false;
  for (const auto& p : programs) {
    auto name = value_name(p);
    if (RegDeleteValueW(key, name.c_str()) == ERROR_SUCCESS) any = true;
  }
  RegCloseKey(key);
  return any;
}

}  // namespace quarn::platform
