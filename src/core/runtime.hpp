#pragma once
// The one asynchronous runtime: worker threads for command coroutines, a separate pool for
// blocking file and archive work, and the FIFO async mutex that guards every store.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio.hpp>

#include "core/error.hpp"

namespace quarn {

template <class T>
using Task = asio::awaitable<T>;

class Runtime {
 public:
  // The process-wide runtime, created on first use and alive until the process ends.
  static Runtime& shared();

  // `blocking_threads` is the most the blocking pool grows to: it starts without threads and adds
  // one whenever a job finds every thread busy.
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() { return blocking_; }

  // Posts a job to the blocking pool through `ex` (the pool's executor or a strand on it).
  // Blocking work goes through here (or run_blocking), so that the pool grows with the need.
  template <class Executor, class F>
  void post_blocking(const Executor& ex, F job) {
    blocking_job_posted();
    asio::post(ex, [this, job = std::move(job)]() mutable {
      job();
      --blocking_pending_;
    });
  }

  // Runs a task to completion on the workers while the calling thread waits.
  template <class T>
  T block_on(Task<T> task) {
    std::promise<T> done;
    auto fut = done.get_future();
    asio::co_spawn(io_, wrap(std::move(task), done), asio::detached);
    return fut.get();
  }

  // Starts a detached task; nothing waits for it.
  void spawn(Task<void> task);

 private:
  template <class T>
  static Task<void> wrap(Task<T> task, std::promise<T>& done) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        done.set_value();
      } else {
        done.set_value(co_await std::move(task));
      }
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  }

  void blocking_job_posted();

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_{0};
  unsigned blocking_limit_;
  std::atomic<unsigned> blocking_pending_{0};
  std::mutex blocking_m_;
  std::vector<std::thread> blocking_threads_;  // guarded by blocking_m_
  std::vector<std::thread> workers_;
};

// Runs `f` (returning Result<T> or Status) on the blocking pool and resumes on the caller's
// executor. A job that throws or cannot run counts as Io "background task failed".
template <class F>
auto run_blocking(F f) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto& rt = Runtime::shared();
  std::optional<R> out;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&rt, &f, &out](auto handler) {
        rt.post_blocking(rt.blocking_pool().get_executor(), [&f, &out, h = std::move(handler)]() mutable {
          try {
            out.emplace(f());
          } catch (...) {
            out.reset();
          }
          auto ex = asio::get_associated_executor(h);
          asio::post(ex, std::move(h));
        });
      },
      asio::use_awaitable);
  if (!out) co_return std::unexpected(AppError::background_task_failed());
  co_return std::move(*out);
}

Task<void> sleep_for(std::chrono::steady_clock::duration d);

// A mutex for coroutines: a waiter is suspended without blocking its thread, waiters are served
// in the order they asked, and the holder may keep it across co_await.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (m_) std::exchange(m_, nullptr)->unlock();
    }
    bool owns() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  Task<Guard> lock();
  std::optional<Guard> try_lock();

 private:
  void unlock();

  std::mutex m_;
  bool locked_ = false;
  std::deque<std::move_only_function<void()>> waiters_;
};

// A value behind its own AsyncMutex; the guard gives access while it is held.
template <class T>
class Locked {
 public:
  class Guard {
   public:
    Guard(AsyncMutex::Guard g, T* v) : g_(std::move(g)), v_(v) {}
    T& operator*() const { return *v_; }
    T* operator->() const { return v_; }
    void release() { g_.release(); }

   private:
    AsyncMutex::Guard g_;
    T* v_;
  };

  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  Task<Guard> lock() {
    auto g = co_await mutex_.lock();
    co_return Guard(std::move(g), &value_);
  }

 private:
  AsyncMutex mutex_;
  T value_{};
};

}  // namespace quarn
