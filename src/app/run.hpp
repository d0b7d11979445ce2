#pragma once
#include <expected>
#include <string>

#include "app/app_state.hpp"

namespace quarn {

// The launcher's entry: logging, the application state, then the window until it closes.
int run();

// Start-up steps shared by the launcher and the headless command runner: logging and the
// application state for the data root. Ends the process with status 101 on failure.
AppState start_core();

[[noreturn]] void fatal_exit(const std::string& message);

}  // namespace quarn
