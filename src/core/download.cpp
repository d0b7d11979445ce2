#include "core/download.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <random>
#include <unordered_map>

#include <fmt/format.h>

#include "core/download_hash.hpp"
#include "core/hex.hpp"
#include "core/keyed_lock.hpp"
#include "core/paths.hpp"
#include "core/temporary_names.hpp"
#include "platform/files.hpp"

namespace quarn {

namespace fs = std::filesystem;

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
  TargetLock out;
  out.held.mutex = target_locks().get(path_lock_key(destination));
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

// The options of a transfer into the temporary file `part`: the size limit, and the check of the
// digests and the rename, run where the file was finished. Errors name the file `name`, or the
// destination when it is empty.
FileFetchOptions into_place(fs::path destination, std::optional<std::string> expected_sha1,
                            std::optional<std::uint64_t> limit, fs::path part,
                            std::optional<std::string> expected_sha512 = std::nullopt, std::string name = {}) {
  FileFetchOptions options;
  options.max_bytes = limit;
  options.name = name.empty() ? path_to_utf8(destination) : std::move(name);
  options.sha512 = expected_sha512.has_value();
  options.on_complete = [destination = std::move(destination), expected_sha1 = std::move(expected_sha1),
                         expected_sha512 = std::move(expected_sha512), part = std::move(part),
                         name = options.name](const FileFetch& got) -> Status {
    if ((expected_sha1 && got.sha1 != *expected_sha1) || (expected_sha512 && got.sha512 != *expected_sha512)) {
      remove_quietly(part);
      return fail(AppError::hash_mismatch(name));
    }
    // A finished file never carries a temporary file's name: the next start would remove it.
    if (auto name = path_to_utf8(destination.filename()); is_temporary_file_name(name)) {
      remove_quietly(part);
      return fail(temporary_name_error(name));
    }
    if (auto moved = platform::replace_file(part, destination); !moved) {
      remove_quietly(part);
      return moved;
    }
    return {};
  };
  return options;
}

Task<Status> fetch_into_place(HttpClient& http, const std::string& url, const fs::path& destination,
                              const std::optional<std::string>& expected_sha1, std::optional<std::uint64_t> limit,
                              fs::path part) {
  auto options = into_place(destination, expected_sha1, limit, part);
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
                                std::optional<std::string> expected_sha1, std::optional<std::uint64_t> size_limit) {
  auto held = co_await lock_target(destination);
  auto made = co_await run_blocking([&]() -> Status { return ensure_parent_dir_sync(destination); });
  if (!made) co_return fail(made.error());
  // The caller's name, with this transfer's token before ".part".
  auto name = path_to_utf8(part.filename());
  if (name.ends_with(".part")) name.resize(name.size() - 5);
  part.replace_filename(path_from_utf8(name + "." + unique_part_token() + ".part"));
  co_return co_await fetch_into_place(http, url, destination, expected_sha1, size_limit, std::move(part));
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

// Items pulled from the source and checked against the disk in one blocking job; the pool pulls
// the next batch once fewer than this many wait to start.
constexpr std::size_t kBatch = 64;

// An item whose file is missing, ready to start.
struct Prepared {
  DownloadItem item;
  std::uint64_t order = 0;  // its place among the items `next` gave
  // The destination's lock, taken without waiting. Without it another download of this process
  // holds the destination, and the item goes the long way (waits, then looks again).
  KeyedLock held;
};

// The pool's state. Transfers start and end on the HTTP client's file lanes: when one ends, its
// lane records the outcome, reports it and starts the next ready item itself, so a file costs no
// thread hand-off. The pool's coroutine only feeds items in batches and is woken when the ready
// items run low or everything has ended.
struct Pool : std::enable_shared_from_this<Pool> {
  HttpClient* http = nullptr;
  DownloadSource next;
  DownloadFinished finished;
  const std::atomic<bool>* stop = nullptr;
  // With a signal, the first failure ends the pool at once: its running transfers are cancelled.
  CancelSignalPtr cancel;
  std::size_t limit = 1;
  asio::any_io_executor ex;

  std::mutex m;  // guards everything below, and the calls of `next` and `finished`
  std::optional<AppError> first_error;
  std::uint64_t error_order = 0;  // the place of the item whose failure first_error is
  std::uint64_t pulled = 0;       // items `next` has given
  std::deque<Prepared> ready;
  std::vector<std::size_t> lane_load;  // transfers running on each lane
  std::size_t running = 0;
  bool exhausted = false;
  // The pool's coroutine, waiting for more room (refill) or for the end (final).
  std::move_only_function<void()> waiter;
  bool final_wait = false;

  // Folders this pool has made (true) or found (touched by its own blocking jobs only, one at a
  // time).
  std::unordered_map<fs::path::string_type, bool> folders;

  bool stopped_locked() const { return first_error || (stop && stop->load()) || (cancel && cancel->cancelled()); }

  bool wake_due_locked() const {
    if (final_wait) return running == 0;
    return running == 0 || stopped_locked() || (!exhausted && ready.size() < kBatch);
  }

  // A failure of the item at `order`; that of an earlier item wins, or with a signal the first
  // one (those after it are the cancelled transfers). True for the pool's first failure.
  bool fail_with(std::uint64_t order, AppError e) {
    bool first = !first_error;
    if (first || (!cancel && order < error_order)) {
      first_error = std::move(e);
      error_order = order;
    }
    return first;
  }

  // Whether `finished` is still called for a transfer of the item at `order` that succeeded.
  bool reports_locked(std::uint64_t order) const { return !first_error || (!cancel && order < error_order); }

  std::size_t lightest_lane_locked() const {
    return static_cast<std::size_t>(std::min_element(lane_load.begin(), lane_load.end()) - lane_load.begin());
  }

  void launch(std::size_t lane, Prepared p);
  // A transfer has ended: its outcome is recorded, the next ready item starts on its lane, and
  // the coroutine is woken when it is due.
  void ended(std::size_t lane, std::size_t tag, std::uint64_t order, Status result);
};

Task<Status> transfer_after_wait(std::shared_ptr<Pool> pool, DownloadItem item) {
  // Another download of this process for the same file (a second install, a direct call) goes
  // first; after it the file may need nothing more.
  auto held = co_await lock_target(item.destination);
  auto present =
      co_await run_blocking([&]() -> Result<bool> { return present_file_ok(item.destination, item.sha1, item.size); });
  if (present && *present) co_return Status{};
  auto part = part_path(item.destination, unique_part_token());
  auto options =
      into_place(item.destination, item.sha1, item.body_limit(), part, std::move(item.sha512), std::move(item.name));
  options.cancel = pool->cancel;
  auto fetched = co_await pool->http->fetch_to_file(item.url, std::move(part), std::move(options));
  if (!fetched) co_return fail(fetched.error());
  co_return Status{};
}

void Pool::launch(std::size_t lane, Prepared p) {
  std::size_t tag = p.item.tag;
  std::uint64_t order = p.order;
  // A failure on the disk says which file of the list it met.
  std::string name = p.item.name;
  if (!p.held.guard.owns()) {
    asio::co_spawn(
        ex, transfer_after_wait(shared_from_this(), std::move(p.item)),
        [pool = shared_from_this(), lane, tag, order, name = std::move(name)](std::exception_ptr e, Status r) {
          if (e) r = fail(AppError::other("download worker failed"));
          if (!r) r = fail(naming_file(std::move(r.error()), name));
          pool->ended(lane, tag, order, r);
        });
    return;
  }
  auto& item = p.item;
  auto part = part_path(item.destination, unique_part_token());
  auto options = into_place(item.destination, std::move(item.sha1), item.body_limit(), part, std::move(item.sha512),
                            std::move(item.name));
  options.cancel = cancel;
  http->start_fetch_to_file(lane, std::move(item.url), std::move(part), std::move(options),
                            [pool = shared_from_this(), lane, tag, order, held = std::move(p.held),
                             name = std::move(name)](Result<FileFetch> r) mutable {
                              held = KeyedLock();
                              pool->ended(lane, tag, order,
                                          r ? Status{} : Status(fail(naming_file(std::move(r.error()), name))));
                            });
}

void Pool::ended(std::size_t lane, std::size_t tag, std::uint64_t order, Status result) {
  std::optional<Prepared> following;
  std::move_only_function<void()> wake;
  bool first_failure = false;
  {
    std::lock_guard lk(m);
    --running;
    --lane_load[lane];
    if (!result)
      first_failure = fail_with(order, result.error());
    else if (reports_locked(order))
      finished(tag);
    if (!stopped_locked() && !ready.empty()) {
      following.emplace(std::move(ready.front()));
      ready.pop_front();
      ++running;
      ++lane_load[lane];
    }
    if (waiter && wake_due_locked()) wake = std::move(waiter);
  }
  if (first_failure && cancel) cancel->cancel();
  if (following) launch(lane, std::move(*following));
  if (wake) wake();
}

// Resumes once the pool's state asks for the coroutine (see Pool::wake_due_locked).
Task<void> wait_for_pool(std::shared_ptr<Pool> pool, bool final) {
  // A named object: g++ 12 destroys a capturing lambda written inside a co_await expression twice.
  auto wait = [pool, final](auto handler) {
    auto resume = [h = std::move(handler)]() mutable {
      auto ex = asio::get_associated_executor(h);
      asio::post(ex, std::move(h));
    };
    std::unique_lock lk(pool->m);
    pool->final_wait = final;
    if (pool->wake_due_locked()) {
      lk.unlock();
      resume();
      return;
    }
    pool->waiter = std::move(resume);
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(wait, asio::use_awaitable);
}

// Blocking: which items are missing; the folders of those are made (once per pool).
Result<std::vector<bool>> check_batch(Pool& pool, const std::vector<DownloadItem>& batch) {
  std::vector<bool> missing(batch.size(), false);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const auto& item = batch[i];
    auto folder = item.destination.parent_path();
    auto known = pool.folders.find(folder.native());
    if (!folder.empty() && known == pool.folders.end()) {
      std::error_code ec;
      bool made_now = fs::create_directories(folder, ec);
      if (ec) {
        if (auto made = ensure_parent_dir_sync(item.destination); !made) return fail(made.error());
      }
      known = pool.folders.emplace(folder.native(), made_now).first;
    }
    // In a folder this pool made there is nothing to find but what it fetches itself.
    bool fresh_folder = known != pool.folders.end() && known->second;
    missing[i] = fresh_folder || !present_file_ok(item.destination, item.sha1, item.size);
  }
  return missing;
}

// The destination's lock when nobody holds it; an empty one otherwise.
KeyedLock try_lock_target(const fs::path& destination) {
  KeyedLock out;
  out.mutex = target_locks().get(path_lock_key(destination));
  if (auto now = out.mutex->try_lock()) out.guard = std::move(*now);
  return out;
}

}  // namespace

Task<Status> run_download_pool(HttpClient& http, std::size_t limit, DownloadSource next, DownloadFinished finished,
                               const std::atomic<bool>* stop, CancelSignalPtr cancel) {
  auto pool = std::make_shared<Pool>();
  pool->http = &http;
  pool->next = std::move(next);
  pool->finished = std::move(finished);
  pool->stop = stop;
  pool->cancel = std::move(cancel);
  pool->limit = std::max<std::size_t>(limit, 1);
  pool->ex = co_await asio::this_coro::executor;
  pool->lane_load.assign(std::min(http.file_lanes(), pool->limit), 0);
  std::optional<std::uint64_t> watch;
  if (pool->cancel) {
    // A cancel from elsewhere wakes the coroutine wherever it waits.
    watch = pool->cancel->watch([raw = pool.get()] {
      std::move_only_function<void()> wake;
      {
        std::lock_guard lk(raw->m);
        if (raw->waiter && raw->wake_due_locked()) wake = std::move(raw->waiter);
      }
      if (wake) wake();
    });
  }

  while (true) {
    std::vector<DownloadItem> batch;
    std::uint64_t first_order = 0;
    bool wait = false;
    {
      std::lock_guard lk(pool->m);
      if (pool->stopped_locked()) break;
      if (!pool->exhausted && pool->ready.size() < kBatch) {
        first_order = pool->pulled;
        while (batch.size() < kBatch) {
          auto got = pool->next();
          if (!got) {
            pool->fail_with(pool->pulled, got.error());
            break;
          }
          if (!*got) {
            pool->exhausted = true;
            break;
          }
          batch.push_back(std::move(**got));
          ++pool->pulled;
        }
        if (pool->first_error) break;
      } else if (pool->exhausted && pool->ready.empty()) {
        break;
      } else {
        wait = true;
      }
    }
    if (wait) {
      co_await wait_for_pool(pool, false);
      continue;
    }
    if (batch.empty()) continue;

    auto missing = co_await run_blocking([&] { return check_batch(*pool, batch); });
    if (!missing) {
      std::lock_guard lk(pool->m);
      pool->fail_with(first_order, missing.error());
      break;
    }
    std::vector<Prepared> prepared;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!(*missing)[i]) continue;
      auto held = try_lock_target(batch[i].destination);
      prepared.push_back({std::move(batch[i]), first_order + i, std::move(held)});
    }

    std::vector<std::pair<std::size_t, Prepared>> starting;
    {
      std::lock_guard lk(pool->m);
      for (std::size_t i = 0; i < batch.size(); ++i)
        if (!(*missing)[i] && pool->reports_locked(first_order + i)) pool->finished(batch[i].tag);
      for (auto& p : prepared) pool->ready.push_back(std::move(p));
      while (!pool->stopped_locked() && pool->running < pool->limit && !pool->ready.empty()) {
        auto lane = pool->lightest_lane_locked();
        ++pool->running;
        ++pool->lane_load[lane];
        starting.emplace_back(lane, std::move(pool->ready.front()));
        pool->ready.pop_front();
      }
    }
    for (auto& [lane, p] : starting) pool->launch(lane, std::move(p));
  }
  if (pool->cancel) {
    bool failed = false;
    {
      std::lock_guard lk(pool->m);
      failed = pool->first_error.has_value();
    }
    if (failed) pool->cancel->cancel();
  }
  // Nothing of the pool may still write when it ends.
  co_await wait_for_pool(pool, true);
  if (watch) pool->cancel->unwatch(*watch);
  std::deque<Prepared> unstarted;
  {
    std::lock_guard lk(pool->m);
    unstarted.swap(pool->ready);
  }
  if (pool->first_error) co_return fail(*pool->first_error);
  // Cancelled from elsewhere between two transfers.
  if (pool->cancel && pool->cancel->cancelled()) co_return fail(download_cancelled());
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
