#include "core/download.hpp"

#include <atomic>
#include <mutex>
#include <random>
#include <unordered_set>

#include <fmt/format.h>

#include "core/download_hash.hpp"
#include "core/keyed_lock.hpp"
#include "core/paths.hpp"
#include "platform/files.hpp"

namespace quarn {

namespace fs = std::filesystem;

fs::path part_path(const fs::path& destination, std::string_view token) {
  auto out = destination;
  if (destination.has_extension()) out.replace_extension();
  out += "." + std::string(token) + ".part";
  return out;
}

fs::path part_path(const fs::path& destination) {
  auto out = destination;
  if (destination.has_extension()) out.replace_extension("part");
  else out += ".part";
  return out;
}

std::string unique_part_token() {
  // Random per process (process ids repeat, also across machines that share a folder), counted
  // per transfer.
  static const std::uint64_t process_part = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32 | rd()) & 0xffffffffffffull;
  }();
  static std::atomic<std::uint64_t> counter{0};
  return fmt::format("{:012x}-{:x}", process_part, counter.fetch_add(1));
}

namespace {

// One lock per destination in use. Never destroyed: detached downloads may outlive static
// teardown.
KeyedLocks& target_locks() {
  static KeyedLocks* locks = new KeyedLocks;
  return *locks;
}

struct TargetLock {
  KeyedLock held;
  bool waited = false;  // another call held it first: the destination may be there now
};

Task<TargetLock> lock_target(const fs::path& destination) {
  std::error_code ec;
  auto abs = fs::absolute(destination, ec);
  TargetLock out;
  out.held.mutex = target_locks().get(path_to_utf8((ec ? destination : abs).lexically_normal()));
  if (auto now = out.held.mutex->try_lock()) {
    out.held.guard = std::move(*now);
  } else {
    out.held.guard = co_await out.held.mutex->lock();
    out.waited = true;
  }
  co_return out;
}

void remove_quietly(const fs::path& p) {
  std::error_code ignore;
  fs::remove(p, ignore);
}

// Blocking. True when the destination can stay as it is: of the accepted size, or with the
// expected digest, or (without a digest) present at all.
bool present_file_ok(const fs::path& destination, const std::optional<std::string>& expected_sha1,
                     std::optional<std::uint64_t> accept_size) {
  std::error_code ec;
  auto st = fs::status(destination, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  if (accept_size) {
    auto n = fs::file_size(destination, ec);
    if (!ec && static_cast<std::uint64_t>(n) == *accept_size) return true;
  }
  if (!expected_sha1) return true;
  auto digest = sha1_file_hex(destination);
  return digest && *digest == *expected_sha1;
}

// The transfer into the temporary file `part`; the check of the digest and the rename run where
// the file was finished, before this resumes.
Task<Status> fetch_into_place(HttpClient& http, const std::string& url, const fs::path& destination,
                              const std::optional<std::string>& expected_sha1, std::optional<std::uint64_t> limit,
                              fs::path part) {
  FileFetchOptions options;
  options.max_bytes = limit;
  options.name = path_to_utf8(destination);
  options.on_complete = [&](const FileFetch& got) -> Status {
    if (expected_sha1 && got.sha1 != *expected_sha1) {
      remove_quietly(part);
      return fail(AppError::hash_mismatch(path_to_utf8(destination)));
    }
    if (auto moved = platform::replace_file(part, destination); !moved) {
      remove_quietly(part);
      return moved;
    }
    return {};
  };
  auto fetched = co_await http.fetch_to_file(url, part, std::move(options));
  if (!fetched) co_return fail(fetched.error());
  co_return Status{};
}

// Both entry points in one: one trip to the blocking pool before the transfer (the present-file
// test and the folder), none after it.
Task<Status> verified_download(HttpClient& http, std::string url, fs::path destination,
                               std::optional<std::string> expected_sha1, std::optional<std::uint64_t> accept_size,
                               std::optional<std::uint64_t> limit) {
  auto held = co_await lock_target(destination);
  auto prepared = co_await run_blocking([&]() -> Result<bool> {
    if (present_file_ok(destination, expected_sha1, accept_size)) return true;
    if (auto made = ensure_parent_dir_sync(destination); !made) return fail(made.error());
    return false;
  });
  if (!prepared) co_return fail(prepared.error());
  if (*prepared) co_return Status{};
  auto part = part_path(destination, unique_part_token());
  co_return co_await fetch_into_place(http, url, destination, expected_sha1, limit, std::move(part));
}

}  // namespace

Task<Status> download_replacing(HttpClient& http, std::string url, fs::path destination, fs::path part,
                                std::optional<std::string> expected_sha1) {
  auto held = co_await lock_target(destination);
  auto made = co_await run_blocking([&]() -> Status { return ensure_parent_dir_sync(destination); });
  if (!made) co_return fail(made.error());
  // The caller's name, with this transfer's token before ".part".
  auto name = path_to_utf8(part.filename());
  if (name.ends_with(".part")) name.resize(name.size() - 5);
  part.replace_filename(path_from_utf8(name + "." + unique_part_token() + ".part"));
  co_return co_await fetch_into_place(http, url, destination, expected_sha1, std::nullopt, std::move(part));
}

Task<Status> download_to_part(HttpClient& http, std::string url, fs::path destination,
                              std::optional<std::string> expected_sha1, std::optional<std::uint64_t> size_limit) {
  co_return co_await verified_download(http, std::move(url), std::move(destination), std::move(expected_sha1),
                                       std::nullopt, size_limit);
}

Task<Status> ensure_downloaded(HttpClient& http, std::string url, fs::path destination, std::string expected_sha1,
                               std::uint64_t expected_size) {
  co_return co_await verified_download(http, std::move(url), std::move(destination), std::move(expected_sha1),
                                       expected_size, expected_size);
}

namespace {

// Items pulled from the source and checked against the disk in one blocking job.
constexpr std::size_t kBatch = 64;

struct Pool {
  HttpClient* http = nullptr;
  DownloadSource next;
  DownloadFinished finished;
  const std::atomic<bool>* stop = nullptr;
  std::size_t limit = 1;

  std::mutex m;  // guards everything below, and the calls of `next` and `finished`
  std::optional<AppError> first_error;
  std::size_t running = 0;
  // The pool's own coroutine, waiting until at most `wake_at` transfers run.
  std::move_only_function<void()> waiter;
  std::size_t wake_at = 0;

  // Folders this pool has made or found (touched by its own blocking jobs only, one at a time).
  std::unordered_set<fs::path::string_type> folders;

  bool stopped() {
    std::lock_guard lk(m);
    return first_error || (stop && stop->load());
  }

  void fail_with(AppError e) {
    if (!first_error) first_error = std::move(e);
  }

  // A transfer has ended: its outcome is recorded and the pool's coroutine woken if it waits.
  void ended(std::size_t tag, const Status& result) {
    std::move_only_function<void()> wake;
    {
      std::lock_guard lk(m);
      --running;
      if (!result) fail_with(result.error());
      else if (!first_error) finished(tag);
      if (waiter && running <= wake_at) wake = std::move(waiter);
    }
    if (wake) wake();
  }
};

// Resumes once at most `count` transfers are running.
Task<void> wait_for_running(std::shared_ptr<Pool> pool, std::size_t count) {
  {
    std::lock_guard lk(pool->m);
    if (pool->running <= count) co_return;
  }
  // A named object: g++ 12 destroys a capturing lambda written inside a co_await expression twice.
  auto wait = [pool, count](auto handler) {
    auto resume = [h = std::move(handler)]() mutable {
      auto ex = asio::get_associated_executor(h);
      asio::post(ex, std::move(h));
    };
    std::unique_lock lk(pool->m);
    if (pool->running <= count) {
      lk.unlock();
      resume();
      return;
    }
    pool->wake_at = count;
    pool->waiter = std::move(resume);
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(wait, asio::use_awaitable);
}

Task<Status> pool_transfer(std::shared_ptr<Pool> pool, DownloadItem item) {
  // Another download of this process for the same file (a second install, a direct call) goes
  // first; after it the file may need nothing more.
  auto held = co_await lock_target(item.destination);
  if (held.waited) {
    auto present = co_await run_blocking(
        [&]() -> Result<bool> { return present_file_ok(item.destination, item.sha1, item.size); });
    if (present && *present) co_return Status{};
  }
  auto part = part_path(item.destination, unique_part_token());
  co_return co_await fetch_into_place(*pool->http, item.url, item.destination, item.sha1, item.size, std::move(part));
}

// Blocking: which items are missing; the folders of those are made (once per pool).
Result<std::vector<bool>> check_batch(Pool& pool, const std::vector<DownloadItem>& batch) {
  std::vector<bool> missing(batch.size(), false);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const auto& item = batch[i];
    auto folder = item.destination.parent_path();
    bool fresh_folder = false;
    if (!folder.empty() && !pool.folders.contains(folder.native())) {
      std::error_code ec;
      fresh_folder = fs::create_directories(folder, ec);
      if (ec) {
        if (auto made = ensure_parent_dir_sync(item.destination); !made) return fail(made.error());
      }
      pool.folders.insert(folder.native());
    }
    // In a folder made just now there is nothing to find.
    missing[i] = fresh_folder || !present_file_ok(item.destination, item.sha1, item.size);
  }
  return missing;
}

}  // namespace

Task<Status> run_download_pool(HttpClient& http, std::size_t limit, DownloadSource next, DownloadFinished finished,
                               const std::atomic<bool>* stop) {
  auto pool = std::make_shared<Pool>();
  pool->http = &http;
  pool->next = std::move(next);
  pool->finished = std::move(finished);
  pool->stop = stop;
  pool->limit = std::max<std::size_t>(limit, 1);
  auto ex = co_await asio::this_coro::executor;

  bool exhausted = false;
  while (!exhausted && !pool->stopped()) {
    std::vector<DownloadItem> batch;
    {
      std::lock_guard lk(pool->m);
      while (batch.size() < kBatch) {
        auto got = pool->next();
        if (!got) {
          pool->fail_with(got.error());
          break;
        }
        if (!*got) {
          exhausted = true;
          break;
        }
        batch.push_back(std::move(**got));
      }
      if (pool->first_error) break;
    }
    if (batch.empty()) break;

    auto missing = co_await run_blocking([&] { return check_batch(*pool, batch); });
    if (!missing) {
      std::lock_guard lk(pool->m);
      pool->fail_with(missing.error());
      break;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!(*missing)[i]) {
        std::lock_guard lk(pool->m);
        if (pool->first_error) break;
        pool->finished(batch[i].tag);
        continue;
      }
      co_await wait_for_running(pool, pool->limit - 1);
      if (pool->stopped()) break;
      {
        std::lock_guard lk(pool->m);
        ++pool->running;
      }
      std::size_t tag = batch[i].tag;
      asio::co_spawn(ex, pool_transfer(pool, std::move(batch[i])), [pool, tag](std::exception_ptr e, Status r) {
        if (e) r = fail(AppError::other("download worker failed"));
        pool->ended(tag, r);
      });
    }
  }
  // Nothing of the pool may still write when it ends.
  co_await wait_for_running(pool, 0);
  if (pool->first_error) co_return fail(*pool->first_error);
  co_return Status{};
}

Task<Status> download_many(HttpClient& http, std::vector<DownloadItem> items, std::size_t max_in_flight,
                           DownloadProgress on_progress) {
  std::size_t pos = 0;
  std::size_t done = 0;
  const std::size_t total = items.size();
  co_return co_await run_download_pool(
      http, max_in_flight,
      [&]() -> Result<std::optional<DownloadItem>> {
        if (pos == items.size()) return std::optional<DownloadItem>{};
        auto item = std::move(items[pos]);
        item.tag = pos++;
        return std::optional<DownloadItem>(std::move(item));
      },
      [&](std::size_t) {
        ++done;
        if (on_progress) on_progress(done, total);
      });
}

}  // namespace quarn
