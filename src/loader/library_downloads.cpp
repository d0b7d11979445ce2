#include "loader/library_downloads.hpp"

#include <cctype>
#include <mutex>

#include "core/download.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The digest a maven publishes beside an artifact: the first word of the file, when it is one.
std::optional<std::string> published_digest(std::string_view body) {
  auto start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::nullopt;
  auto word = body.substr(start, body.find_first_of(" \t\r\n", start) - start);
  if (word.size() != 40) return std::nullopt;
  for (char c : word)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return ascii_lower(word);
}

// The repository's "<url>.sha1" for an entry that names no digest. A repository that has none
// (a status from 400 to 499) leaves the file unchecked; any other failure ends the entry.
Task<Result<std::optional<std::string>>> repository_digest(HttpClient& http, const std::string& url) {
  auto digest_url = url + ".sha1";
  auto response = co_await http.get(digest_url);
  if (!response) co_return fail(response.error());
  if (response->status >= 400 && response->status < 500) {
    log()->warn("no SHA-1 known or published for {}; taken as the transfer delivered it", url);
    co_return std::optional<std::string>{};
  }
  auto ok = check_status(std::move(*response));
  if (!ok) co_return fail(ok.error());
  auto digest = published_digest(ok->body);
  if (!digest) log()->warn("unreadable SHA-1 file for {}; taken as the transfer delivered it", url);
  co_return digest;
}

}  // namespace

Task<Result<LibraryCompletion>> download_loader_library(std::shared_ptr<HttpClient> http, LoaderLibraryDownload entry) {
  LibraryCompletion done{entry.entry_name, entry.path};
  if (!entry.url) co_return done;
  auto expected = entry.sha1;
  if (!expected) {
    if (present(entry.path)) co_return done;
    auto published = co_await repository_digest(*http, *entry.url);
    if (!published) co_return fail(published.error());
    expected = std::move(*published);
  }
  auto got = co_await download_to_part(*http, *entry.url, entry.path, std::move(expected), entry.size);
  if (!got) co_return fail(got.error());
  co_return done;
}

struct LibraryDownloadSet::Shared {
  std::mutex m;
  std::deque<Result<LibraryCompletion>> finished;
  std::size_t running = 0;
  std::move_only_function<void()> waiter;

  void deliver(Result<LibraryCompletion> r) {
    std::move_only_function<void()> wake;
    {
      std::lock_guard lk(m);
      finished.push_back(std::move(r));
      --running;
      wake = std::move(waiter);
      waiter = nullptr;
    }
    if (wake) wake();
  }
};

namespace {

Task<void> run_entry(std::shared_ptr<HttpClient> http, LoaderLibraryDownload entry,
                     std::shared_ptr<LibraryDownloadSet::Shared> shared) {
  auto r = co_await download_loader_library(std::move(http), std::move(entry));
  shared->deliver(std::move(r));
}

}  // namespace

LibraryDownloadSet::LibraryDownloadSet(std::shared_ptr<HttpClient> http)
    : http_(std::move(http)), shared_(std::make_shared<Shared>()) {}

LibraryDownloadSet::~LibraryDownloadSet() = default;

void LibraryDownloadSet::push(LoaderLibraryDownload entry) { pending_.push_back(std::move(entry)); }

Task<std::optional<Result<LibraryCompletion>>> LibraryDownloadSet::next_completion() {
  if (!pending_.empty()) {
    auto ex = co_await asio::this_coro::executor;
    {
      std::lock_guard lk(shared_->m);
      shared_->running += pending_.size();
    }
    for (auto& entry : pending_) {
      auto shared = shared_;
      asio::co_spawn(ex, run_entry(http_, std::move(entry), shared_), [shared](std::exception_ptr e) {
        if (e) shared->deliver(fail(AppError::other(Cause::LauncherFault, "library download failed")));
      });
    }
    pending_.clear();
  }
  for (;;) {
    {
      std::lock_guard lk(shared_->m);
      if (!shared_->finished.empty()) {
        auto r = std::move(shared_->finished.front());
        shared_->finished.pop_front();
        co_return std::optional<Result<LibraryCompletion>>(std::move(r));
      }
      if (shared_->running == 0) co_return std::nullopt;
    }
    // Named: g++ 12 destroys a capturing lambda written inside a co_await expression twice.
    auto shared = shared_;
    auto wait_for_one = [shared](auto handler) {
      auto resume = [h = std::move(handler)]() mutable {
        auto hex = asio::get_associated_executor(h);
        asio::post(hex, std::move(h));
      };
      std::unique_lock lk(shared->m);
      if (!shared->finished.empty() || shared->running == 0) {
        lk.unlock();
        resume();
        return;
      }
      shared->waiter = std::move(resume);
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(wait_for_one, asio::use_awaitable);
  }
}

Task<void> LibraryDownloadSet::settle() {
  for (;;) {
    auto next = co_await next_completion();
    if (!next) break;
  }
}

}  // namespace quarn
