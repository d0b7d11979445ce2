#include <malloc.h>

#include <cstdlib>

#include "platform/platform.hpp"

namespace quarn::platform {

const char* const java_executable_name = "java";
const char* const classpath_separator = ":";
const char* const library_os_name = "linux";
const char* const java_runtime_platform = "linux";

std::optional<std::filesystem::path> roaming_data_dir() {
  // The base directory spec: a relative XDG_DATA_HOME is invalid and ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

void keep_freed_memory() {
  // Blocks up to 1 MiB come from the heap (the default threshold starts at 128 KiB, below a
  // transfer's buffer), and up to 4 MiB of free memory at a heap's top stay with the process.
  // What is kept was in use a moment before, so the peak hardly moves.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace quarn::platform
