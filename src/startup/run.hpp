#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app_state.hpp"

namespace quarn {

// The launcher's entry: logging, the application state, then the window until it closes.
int run();

// What a process does when another one holds the data root: it is told the data root and how
// long it waited; start_core then ends the process with kDataRootBusyStatus.
struct RootBusyPolicy {
  std::chrono::milliseconds patience{0};
  std::function<void(const std::filesystem::path& root, std::chrono::milliseconds waited)> on_busy;
};

// Start-up steps shared by the launcher and the headless command runner: logging, the data
// root's lock (held until the process ends), the application state for the data root, and the
// download trees' LeftoverSweep in the background. Ends the process with status 101 on failure.
AppState start_core(const RootBusyPolicy& busy);

[[noreturn]] void fatal_exit(const std::string& message);

}  // namespace quarn
