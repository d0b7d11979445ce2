#include "updater/restart.hpp"

#include <cstdlib>
#include <string>

namespace quarn {

bool started_by_update() {
  const char* v = std::getenv(std::string(kStartedByUpdateVariable).c_str());
  return v && std::string_view(v) == "1";
}

}  // namespace quarn
