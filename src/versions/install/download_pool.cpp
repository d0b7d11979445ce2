#include "versions/install/download_pool.hpp"

#include <memory>
#include <mutex>

#include "core/download.hpp"

namespace quarn {

namespace {

struct Pool {
  HttpClient* http = nullptr;
  PoolSource next;
  PoolFinished finished;
  std::mutex m;
  bool stopped = false;
  std::optional<AppError> first_error;
  std::size_t running_workers = 0;
  std::move_only_function<void()> on_idle;

  void fail_with(AppError e) {
    if (!first_error) first_error = std::move(e);
    stopped = true;
  }

  // The last worker to end wakes the stage.
  void worker_ended() {
    std::move_only_function<void()> wake;
    {
      std::lock_guard lk(m);
      if (--running_workers == 0) wake = std::move(on_idle);
    }
    if (wake) wake();
  }
};

Task<void> worker(std::shared_ptr<Pool> pool) {
  for (;;) {
    std::optional<PoolJob> job;
    {
      std::lock_guard lk(pool->m);
      if (pool->stopped) break;
      auto got = pool->next();
      if (!got) {
        pool->fail_with(got.error());
        break;
      }
      if (!*got) break;
      job = std::move(**got);
    }
    auto r = co_await ensure_downloaded(*pool->http, std::move(job->url), std::move(job->destination),
                                        std::move(job->sha1), job->size);
    std::lock_guard lk(pool->m);
    if (!r) {
      pool->fail_with(r.error());
      break;
    }
    pool->finished(job->tag);
  }
}

}  // namespace

Task<Status> run_download_pool(HttpClient& http, std::size_t limit, PoolSource next, PoolFinished finished) {
  auto pool = std::make_shared<Pool>();
  pool->http = &http;
  pool->next = std::move(next);
  pool->finished = std::move(finished);
  if (limit == 0) limit = 1;
  // One count more than there are workers: the stage's own, given up once it waits, so the
  // workers cannot finish the stage before anyone listens.
  pool->running_workers = limit + 1;

  auto ex = co_await asio::this_coro::executor;
  for (std::size_t i = 0; i < limit; ++i) {
    asio::co_spawn(ex, worker(pool), [pool](std::exception_ptr e) {
      if (e) {
        std::lock_guard lk(pool->m);
        pool->fail_with(AppError::other("download worker failed"));
      }
      pool->worker_ended();
    });
  }
  // The initiation touches only its own copy of `pool`: once the last worker wakes the stage, this
  // coroutine may resume on another thread at once. It is a named object because g++ 12 destroys
  // a capturing lambda written inside a co_await expression twice.
  auto wait_for_workers = [pool](auto handler) {
    {
      std::lock_guard lk(pool->m);
      pool->on_idle = [h = std::move(handler)]() mutable {
        auto hex = asio::get_associated_executor(h);
        asio::post(hex, std::move(h));
      };
    }
    pool->worker_ended();
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(wait_for_workers, asio::use_awaitable);

  if (pool->first_error) co_return fail(*pool->first_error);
  co_return Status{};
}

}  // namespace quarn
