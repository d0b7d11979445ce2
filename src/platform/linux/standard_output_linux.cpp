#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace quarn::platform {

std::FILE* take_standard_output() {
  std::fflush(stdout);
  // Close-on-exec: started programs must not inherit the caller's private channel.
  int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return nullptr;
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* out = fdopen(fd, "w");
  if (!out) close(fd);
  return out;
}

void show_utf8_in_console() {}

}  // namespace quarn::platform
