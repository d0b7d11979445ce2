#include "core/runtime.hpp"

#include <algorithm>

namespace quarn {

Runtime& Runtime::shared() {
  // Never destroyed: detached command tasks may still run while the process exits.
  // The workers only run coroutines between waits (files and hashing go to the blocking pool,
  // transfers to the HTTP engine's thread): a few are enough.
  static Runtime* rt = new Runtime(std::clamp(std::thread::hardware_concurrency(), 2u, 4u), 32);
  return *rt;
}

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_limit_(std::max(1u, blocking_threads)) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  work_.reset();
  io_.stop();
  for (auto& t : workers_) t.join();
  blocking_.join();
  std::lock_guard lk(blocking_m_);
  for (auto& t : blocking_threads_) t.join();
}

void Runtime::blocking_job_posted() {
  unsigned pending = ++blocking_pending_;
  std::lock_guard lk(blocking_m_);
  if (pending > blocking_threads_.size() && blocking_threads_.size() < blocking_limit_)
    blocking_threads_.emplace_back([this] { blocking_.attach(); });
}

void Runtime::spawn(Task<void> task) { asio::co_spawn(io_, std::move(task), asio::detached); }

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this](auto handler) {
        std::unique_lock lk(m_);
        auto resume = [h = std::move(handler)]() mutable {
          auto ex = asio::get_associated_executor(h);
          asio::post(ex, std::move(h));
        };
        if (!locked_) {
          locked_ = true;
          lk.unlock();
          resume();
          return;
        }
        waiters_.emplace_back(std::move(resume));
      },
      asio::use_awaitable);
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lk(m_);
  if (locked_) return std::nullopt;
  locked_ = true;
  return Guard(this);
}

void AsyncMutex::unlock() {
  std::move_only_function<void()> next;
  {
    std::lock_guard lk(m_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // Ownership passes straight to the oldest waiter, so nobody can overtake it.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

}  // namespace quarn
