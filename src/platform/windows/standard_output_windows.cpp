#include <fcntl.h>
#include <io.h>

#include "platform/platform.hpp"

namespace quarn::platform {

std::FILE* take_standard_output() {
  std::fflush(stdout);
  int fd = _dup(_fileno(stdout));
  if (fd < 0) return nullptr;
  if (_dup2(_fileno(stderr), _fileno(stdout)) < 0) {
    _close(fd);
    return nullptr;
  }
  std::FILE* out = _fdopen(fd, "w");
  if (!out) _close(fd);
  return out;
}

}  // namespace quarn::platform
