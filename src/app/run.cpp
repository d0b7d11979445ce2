#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/logging.hpp"
#include "core/paths.hpp"

namespace quarn {

void fatal_exit(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(101);
}

AppState start_core() {
  init_logging();
  auto root = data_root();
  std::expected<AppState, std::string> state;
  try {
    state = Runtime::shared().block_on(AppState::create(root));
  } catch (const std::exception& ex) {
    fatal_exit(ex.what());
  }
  if (!state) fatal_exit(state.error());
  return std::move(*state);
}

int run() {
  AppState state = start_core();
  (void)state;
  return 0;
}

}  // namespace quarn
