#include <pthread.h>

#include "platform/thread_with_stack.hpp"

namespace quarn::platform {

namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  auto* start = static_cast<Start*>(arg);
  // Linux keeps at most 15 characters of a thread name.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}

}  // namespace

std::error_code run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes, std::function<void()> body) {
  Start start{name, std::move(body)};
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr)) return {rc, std::generic_category()};
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc) return {rc, std::generic_category()};
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace quarn::platform
