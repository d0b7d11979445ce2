#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace std::chrono_literals;

namespace {

Task<void> take_in_turn(AsyncMutex& mutex, std::vector<int>& order, int i) {
  auto g = co_await mutex.lock();
  order.push_back(i);
  // Still holding, across a suspension: the next waiter must not get in meanwhile.
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  order.push_back(-i - 1);
}

// One thread of our own runs the waiters, so the order they ask in is the order they are
// spawned, and each has queued up before the next one starts.
TEST(AsyncMutex, WaitersAreServedInTheOrderTheyAsked) {
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held);
  asio::io_context context;
  std::vector<int> order;
  for (int i = 0; i < 8; ++i) {
    asio::co_spawn(context, take_in_turn(mutex, order, i), asio::detached);
    context.poll();  // runs the waiter up to its place in the queue
  }
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(mutex.try_lock()) << "waiters are queued, the lock stays taken";
  held->release();
  context.run();
  EXPECT_EQ(order, (std::vector<int>{0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7, -8}));
  EXPECT_TRUE(mutex.try_lock()) << "free again after the last waiter";
}

TEST(AsyncMutex, AHolderSuspendedOnATimerBlocksNoOtherTask) {
  AsyncMutex mutex;
  std::atomic<bool> holder_has_lock{false};
  std::atomic<bool> release{false};
  std::atomic<int> other_work{0};

  auto holder = [&]() -> Task<void> {
    auto g = co_await mutex.lock();
    holder_has_lock = true;
    while (!release.load()) co_await sleep_for(1ms);
  };
  auto other = [&]() -> Task<void> {
    co_await sleep_for(1ms);
    ++other_work;
  };

  auto& rt = Runtime::shared();
  rt.spawn(holder());
  while (!holder_has_lock.load()) std::this_thread::yield();
  // Far more tasks than worker threads: they can only finish if the holder occupies no thread.
  for (int i = 0; i < 200; ++i) rt.spawn(other());
  while (other_work.load() < 200) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(mutex.try_lock().has_value());
  release = true;
  auto g = test::run_task(mutex.lock());
  EXPECT_TRUE(g.owns());
}

TEST(RunBlocking, AThrowingJobIsABackgroundTaskFailure) {
  auto r = test::run_task([]() -> Task<Status> {
    co_return co_await run_blocking([]() -> Status { throw std::runtime_error("boom"); });
  }());
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "io: background task failed");
}

}  // namespace
