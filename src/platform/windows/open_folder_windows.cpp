#include <windows.h>

#include <system_error>

#include "platform/platform.hpp"

namespace quarn::platform {

const char* const folder_opener = "explorer.exe";
const char* const folder_opener_name = "explorer";

namespace {

// One argument as the usual command-line parser reads it back: quoted when needed, with
// backslashes before a quote (and at the end) doubled.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::string os_error_text(DWORD code) {
  return std::error_code(static_cast<int>(code), std::system_category()).message() + " (os error " +
         std::to_string(code) + ")";
}

}  // namespace

std::expected<void, std::string> open_folder(const std::filesystem::path& dir, const std::filesystem::path& opener) {
  std::wstring command_line = quote_argument(opener.wstring()) + L" " + quote_argument(dir.wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return std::unexpected(os_error_text(GetLastError()));
  // Not waited for: the handles are released at once and the process lives on its own.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace quarn::platform
