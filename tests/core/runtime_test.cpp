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

TEST(AsyncMutex, WaitersAreServedInTheOrderTheyAsked) {
  AsyncMutex mutex;
  std::mutex order_m;
  std::vector<int> order;
  std::atomic<int> queued{0};
  std::atomic<int> done{0};

  auto holder = [&]() -> Task<void> {
    auto g = co_await mutex.lock();
    // Stay suspended while holding the lock until every waiter has queued up.
    while (queued.load() < 8) co_await sleep_for(1ms);
    co_await sleep_for(5ms);
  };
  auto waiter = [&](int i) -> Task<void> {
    ++queued;
    auto g = co_await mutex.lock();
    {
      std::lock_guard lk(order_m);
      order.push_back(i);
    }
    co_await sleep_for(1ms);  // still holding, across a suspension
    ++done;
  };

  auto& rt = Runtime::shared();
  rt.spawn(holder());
  // Queue the waiters one after another so their request order is known.
  for (int i = 0; i < 8; ++i) {
    int before = queued.load();
    rt.spawn(waiter(i));
    while (queued.load() == before) std::this_thread::yield();
    std::this_thread::sleep_for(2ms);  // let it reach the lock's queue
  }
  while (done.load() < 8) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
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
