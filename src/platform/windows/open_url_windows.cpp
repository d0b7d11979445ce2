#include <string>

#include <windows.h>
#include <shellapi.h>

#include "platform/url_opener.hpp"

namespace quarn::platform {

namespace {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

Status open_url(std::string_view url) {
  auto wide = widen(url);
  auto rc = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success with a value above 32.
  if (rc <= 32)
    return fail(AppError::other("the address could not be opened (ShellExecute " + std::to_string(rc) + ")"));
  return {};
}

}  // namespace quarn::platform
