#include "core/download.hpp"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "core/download_hash.hpp"
#include "core/keyed_lock.hpp"
#include "core/paths.hpp"

namespace quarn {

namespace fs = std::filesystem;

fs::path part_path(const fs::path& destination) {
  auto out = destination;
  if (destination.has_extension()) out.replace_extension("part");
  else out += ".part";
  return out;
}

namespace {

// One lock per temporary file in use. Never destroyed: detached downloads may outlive static
// teardown.
KeyedLocks& target_locks() {
  static KeyedLocks* locks = new KeyedLocks;
  return *locks;
}

Task<KeyedLock> lock_target(const fs::path& part) {
  std::error_code ec;
  auto abs = fs::absolute(part, ec);
  auto key = path_to_utf8((ec ? part : abs).lexically_normal());
  co_return co_await lock_key(target_locks(), std::move(key));
}

// True when the destination can stay as it is.
bool present_file_ok(const fs::path& destination, const std::optional<std::string>& expected_sha1) {
  std::error_code ec;
  if (!fs::is_regular_file(destination, ec)) return false;
  if (!expected_sha1) return true;
  auto digest = sha1_file_hex(destination);
  return digest && *digest == *expected_sha1;
}

void remove_quietly(const fs::path& p) {
  std::error_code ignore;
  fs::remove(p, ignore);
}

// The transfer into `part` and the checked rename onto `destination`. The caller holds the
// temporary file's lock.
Task<Status> fetch_and_place(HttpClient& http, const std::string& url, const fs::path& destination,
                             const fs::path& part, const std::optional<std::string>& expected_sha1) {
  auto fetched = co_await http.fetch_to_file(url, part);
  if (!fetched) co_return fail(fetched.error());  // the fetch removed what it had written

  co_return co_await run_blocking([&]() -> Status {
    if (expected_sha1 && fetched->sha1 != *expected_sha1) {
      remove_quietly(part);
      return fail(AppError::hash_mismatch(path_to_utf8(destination)));
    }
    std::error_code ec;
    fs::rename(part, destination, ec);
    if (ec) {
      remove_quietly(part);
      return fail(AppError::io(ec));
    }
    return {};
  });
}

}  // namespace

namespace {

// Both entry points in one, so that each download makes one trip to the blocking pool before
// its transfer and one after.
Task<Status> verified_download(HttpClient& http, std::string url, fs::path destination,
                               std::optional<std::string> expected_sha1, std::optional<std::uint64_t> accept_size) {
  auto part = part_path(destination);
  auto held = co_await lock_target(part);

  auto prepared = co_await run_blocking([&]() -> Result<bool> {
    if (accept_size) {
      std::error_code ec;
      auto n = fs::file_size(destination, ec);
      if (!ec && static_cast<std::uint64_t>(n) == *accept_size) return true;
    }
    if (present_file_ok(destination, expected_sha1)) return true;
    if (auto made = ensure_parent_dir_sync(destination); !made) return fail(made.error());
    return false;
  });
  if (!prepared) co_return fail(prepared.error());
  if (*prepared) co_return Status{};

  co_return co_await fetch_and_place(http, url, destination, part, expected_sha1);
}

}  // namespace

Task<Status> download_replacing(HttpClient& http, std::string url, fs::path destination, fs::path part,
                                std::optional<std::string> expected_sha1) {
  auto held = co_await lock_target(part);
  auto made = co_await run_blocking([&]() -> Status { return ensure_parent_dir_sync(destination); });
  if (!made) co_return fail(made.error());
  co_return co_await fetch_and_place(http, url, destination, part, expected_sha1);
}

Task<Status> download_to_part(HttpClient& http, std::string url, fs::path destination,
                              std::optional<std::string> expected_sha1) {
  co_return co_await verified_download(http, std::move(url), std::move(destination), std::move(expected_sha1),
                                       std::nullopt);
}

Task<Status> ensure_downloaded(HttpClient& http, std::string url, fs::path destination, std::string expected_sha1,
                               std::uint64_t expected_size) {
  co_return co_await verified_download(http, std::move(url), std::move(destination), std::move(expected_sha1),
                                       expected_size);
}

namespace {

// Lets a coroutine wait until a number of spawned workers have ended.
class WaitGroup {
 public:
  explicit WaitGroup(std::size_t count) : pending_(count) {}

  void done() {
    std::move_only_function<void()> wake;
    {
      std::lock_guard lk(m_);
      if (--pending_ == 0 && waiter_) wake = std::move(waiter_);
    }
    if (wake) wake();
  }

  Task<void> wait() {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
          auto resume = [h = std::move(handler)]() mutable {
            auto ex = asio::get_associated_executor(h);
            asio::post(ex, std::move(h));
          };
          std::unique_lock lk(m_);
          if (pending_ == 0) {
            lk.unlock();
            resume();
            return;
          }
          waiter_ = std::move(resume);
        },
        asio::use_awaitable);
  }

 private:
  std::mutex m_;
  std::size_t pending_;
  std::move_only_function<void()> waiter_;
};

struct Batch {
  HttpClient* http;
  std::vector<DownloadItem> items;
  DownloadProgress on_progress;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex m;
  std::size_t done = 0;
  std::optional<AppError> first_error;
};

Task<Status> run_item(HttpClient& http, const DownloadItem& item) {
  if (item.size && item.sha1)
    co_return co_await ensure_downloaded(http, item.url, item.destination, *item.sha1, *item.size);
  co_return co_await download_to_part(http, item.url, item.destination, item.sha1);
}

Task<void> batch_worker(std::shared_ptr<Batch> batch) {
  while (!batch->failed.load()) {
    std::size_t i = batch->next.fetch_add(1);
    if (i >= batch->items.size()) break;
    auto r = co_await run_item(*batch->http, batch->items[i]);
    std::lock_guard lk(batch->m);
    if (!r) {
      if (!batch->first_error) batch->first_error = r.error();
      batch->failed = true;
    } else {
      ++batch->done;
      if (batch->on_progress) batch->on_progress(batch->done, batch->items.size());
    }
  }
}

}  // namespace

Task<Status> download_many(HttpClient& http, std::vector<DownloadItem> items, std::size_t max_in_flight,
                           DownloadProgress on_progress) {
  if (items.empty()) co_return Status{};
  auto batch = std::make_shared<Batch>();
  batch->http = &http;
  batch->items = std::move(items);
  batch->on_progress = std::move(on_progress);

  std::size_t workers = std::min(std::max<std::size_t>(max_in_flight, 1), batch->items.size());
  auto group = std::make_shared<WaitGroup>(workers);
  auto ex = co_await asio::this_coro::executor;
  for (std::size_t w = 0; w < workers; ++w) {
    asio::co_spawn(ex, batch_worker(batch), [group, batch](std::exception_ptr e) {
      if (e) {
        std::lock_guard lk(batch->m);
        if (!batch->first_error) batch->first_error = AppError::other("download worker failed");
        batch->failed = true;
      }
      group->done();
    });
  }
  co_await group->wait();
  if (batch->first_error) co_return fail(*batch->first_error);
  co_return Status{};
}

}  // namespace quarn
