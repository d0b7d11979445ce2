#pragma once
// A named thread with a stack size of the caller's choice, joined before the call returns.
// For work that needs more stack than the platform's default thread gets.

#include <cstddef>
#include <functional>
#include <string>
#include <system_error>

namespace quarn::platform {

// Runs `body` on a new thread and waits for it to end. The error is the system's, when the
// thread cannot be started.
std::error_code run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes, std::function<void()> body);

}  // namespace quarn::platform
