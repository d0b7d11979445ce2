#include <windows.h>

#include "platform/thread_with_stack.hpp"

namespace quarn::platform {

namespace {

struct Start {
  std::function<void()> body;
};

DWORD WINAPI thread_main(LPVOID arg) {
  static_cast<Start*>(arg)->body();
  return 0;
}

}  // namespace

std::error_code run_on_thread_with_stack(const std::string&, std::size_t stack_bytes, std::function<void()> body) {
  Start start{std::move(body)};
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return {static_cast<int>(GetLastError()), std::system_category()};
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace quarn::platform
