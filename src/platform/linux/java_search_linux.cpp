#include <cstdlib>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "platform/java_search.hpp"
#include "platform/platform.hpp"

namespace quarn::platform {

namespace fs = std::filesystem;

namespace {

// The first executable `name` in an absolute PATH entry. Empty and relative entries would mean
// the working folder, which may hold anything, so they are passed over.
std::optional<fs::path> search_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      fs::path candidate = fs::path(dir) / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

std::vector<fs::path> installed_java_candidates() {
  std::vector<fs::path> out;
  if (const char* home = std::getenv("JAVA_HOME"); home && *home)
    out.push_back(fs::path(home) / "bin" / java_executable_name);
  if (auto found = search_path(java_executable_name)) out.push_back(*found);
  std::error_code ec;
  for (fs::directory_iterator it("/usr/lib/jvm", ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path() / "bin" / java_executable_name);
  return out;
}

}  // namespace quarn::platform
