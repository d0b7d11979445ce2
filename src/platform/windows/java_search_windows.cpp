#include <windows.h>

#include <optional>
#include <string>

#include "platform/java_search.hpp"
#include "platform/platform.hpp"

namespace quarn::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::wstring> env(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  if (n == 0) return std::nullopt;
  value.resize(n);
  return value;
}

// "javaw.exe" through the directories of PATH only. Letting the system search would also look in
// the launcher's working folder, where any file could be planted.
std::optional<fs::path> search_path(const wchar_t* name) {
  auto path = env(L"PATH");
  if (!path) return std::nullopt;
  std::wstring_view rest(*path);
  while (true) {
    auto semi = rest.find(L';');
    std::wstring dir(rest.substr(0, semi));
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    fs::path d(dir);
    if (!dir.empty() && d.is_absolute()) {
      fs::path candidate = d / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    if (semi == std::wstring_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  return std::nullopt;
}

}  // namespace

std::vector<fs::path> installed_java_candidates() {
  std::vector<fs::path> out;
  if (auto home = env(L"JAVA_HOME"); home && !home->empty()) out.push_back(fs::path(*home) / L"bin" / L"javaw.exe");
  if (auto found = search_path(L"javaw.exe")) out.push_back(*found);
  for (const wchar_t* base :
       {L"C:\\Program Files\\Java", L"C:\\Program Files\\Eclipse Adoptium", L"C:\\Program Files\\Microsoft"}) {
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path() / L"bin" / L"javaw.exe");
  }
  return out;
}

}  // namespace quarn::platform
