// Bodies streamed into files. A transfer runs on a file lane and writes each piece of the body
// into its file as curl hands it over, hashing it on the way: no copy, no hand-off to another
// thread, no coroutine per file. The end of the transfer (close, digest, the caller's check and
// rename) runs on the lane too, and the caller's `done` may start the next transfer right there.

#include <atomic>

#include <fmt/format.h>

#include "core/download_hash.hpp"
#include "core/http_internal.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "core/url.hpp"
#include "platform/files.hpp"

namespace quarn {

namespace {

using detail::CurlEasy;
using detail::FileLane;
using detail::is_error_status;
using detail::is_redirect_status;

// Owns itself from begin() until it hands its outcome to `done`.
class FileTransfer {
 public:
  FileTransfer(HttpClient& client, HttpClient::Impl& impl, FileLane& lane, std::filesystem::path file,
               FileFetchOptions options, HttpClient::FileFetchDone done)
      : client_(client),
        impl_(impl),
        lane_(lane),
        path_(std::move(file)),
        options_(std::move(options)),
        done_(std::move(done)) {
    if (options_.sha512) sha512_.emplace();
  }

  void begin(const std::string& url) {
    asked_ = url;
    if (options_.cancel) {
      // The signal may come from any thread; the lane's own thread ends the transfer.
      watch_ = options_.cancel->watch([this] {
        cancelled_.store(true);
        lane_.engine.cancel_flagged();
      });
      if (!watch_) return finish(fail(download_cancelled()));
    }
    auto target = impl_.resolve(url);
    if (!target) return finish(fail(target.error()));
    hop(std::move(target->url), target->plain_http);
  }

 private:
  enum class Body { Undecided, Keep, Discard, Refuse, TooLarge };

  void hop(std::string url, bool plain_http) {
    current_ = std::move(url);
    // A handle that carried an earlier hop or transfer keeps its buffers: every option is set anew.
    if (!easy_) easy_ = lane_.take();
    if (!easy_)
      return finish(fail(AppError::request_failed(Cause::NetworkFailed,
                                                  send_error_text(current_, "could not create a transfer"), asked_)));
    body_ = Body::Undecided;
    location_ = false;
    errbuf_[0] = '\0';
    CURL* h = easy_.get();
    detail::configure_transfer(h, client_.config(), impl_.ca_bundle, impl_.engine.share(), current_, plain_http,
                               impl_.file_headers.get(), errbuf_, std::nullopt);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    lane_.engine.start(h, [this](CURLcode rc) { ended(rc); }, &cancelled_);
  }

  static size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto& self = *static_cast<FileTransfer*>(user);
    std::string_view line(data, size * n);
    // A new response (an interim 1xx) forgets what the one before it said.
    if (line.starts_with("HTTP/"))
      self.location_ = false;
    else if (ascii_starts_with_nocase(line, "location:"))
      self.location_ = true;
    return size * n;
  }

  static size_t on_body(char* data, size_t size, size_t n, void* user) {
    return static_cast<FileTransfer*>(user)->take(data, size * n);
  }

  // Lane thread: the next piece of the body.
  size_t take(const char* data, size_t len) {
    if (body_ == Body::Undecided) decide();
    switch (body_) {
      case Body::Discard:
        return len;
      case Body::Keep:
        break;
      default:
        return 0;  // ends the transfer; the reason is reported instead
    }
    if (options_.max_bytes && received_ + len > *options_.max_bytes) {
      body_ = Body::TooLarge;
      return 0;
    }
    if (!created_ && !create()) return 0;
    sha_.update(data, len);
    if (sha512_) sha512_->update(data, len);
    if (auto w = file_.write(std::string_view(data, len)); !w) {
      error_ = w.error();
      if (error_->path.empty()) error_->path = path_to_utf8(path_);
      return 0;
    }
    received_ += len;
    if (options_.on_progress) options_.on_progress(received_, announced_);
    return len;
  }

  void decide() {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    auto announced = detail::announced_length(easy_.get());
    announced_ = announced.value_or(0);
    if (is_redirect_status(status) && location_)
      body_ = Body::Discard;
    else if (is_error_status(status))
      body_ = Body::Refuse;
    else if (options_.max_bytes && announced && *announced > *options_.max_bytes)
      body_ = Body::TooLarge;
    else
      body_ = Body::Keep;
  }

  AppError status_failure(long status) const {
    return AppError::request_failed(Cause::HttpStatus, status_error_text(status, current_), asked_,
                                    static_cast<int>(status));
  }

  bool create() {
    auto made = platform::NewFile::create(path_);
    if (!made) {
      error_ = made.error();
      if (error_->path.empty()) error_->path = path_to_utf8(path_);
      return false;
    }
    file_ = std::move(*made);
    created_ = true;
    return true;
  }

  // Lane thread: the transfer has ended.
  void ended(CURLcode rc) {
    if (rc != CURLE_OK && cancelled_.load()) return finish(fail(download_cancelled()));
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (body_ == Body::TooLarge) {
      auto what =
          fmt::format("the body is longer than the {} bytes expected for {}", *options_.max_bytes, options_.name);
      return finish(fail(AppError::request_failed(Cause::AnswerTooLarge, body_error_text(current_, what), asked_)));
    }
    if (rc != CURLE_OK) {
      if (error_) return finish(fail(*error_));
      if (body_ == Body::Refuse) return finish(fail(status_failure(status)));
      return finish(fail(detail::transfer_failure(easy_.get(), rc, errbuf_, current_, asked_, status)));
    }
    char* location = nullptr;
    if (is_redirect_status(status) && curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location) {
      auto next = detail::redirect_target(client_, current_, asked_, location, redirects_++);
      if (!next) return finish(fail(next.error()));
      auto parts = url_origin(*next);
      // The same handle goes on: on the lane's own thread this joins at once.
      return hop(std::move(*next), parts && parts->scheme == "http");
    }
    if (is_error_status(status)) return finish(fail(status_failure(status)));

    // A redirect whose target could not be read: its body was dropped, there is nothing to keep.
    if (body_ == Body::Discard)
      return finish(fail(AppError::other(Cause::LauncherFault, "the download ended without its file")));
    // The whole body is here (an empty one makes an empty file).
    if (!created_ && !create()) return finish(fail(*error_));
    if (auto closed = file_.close(); !closed) return finish(fail(closed.error()));
    FileFetch out;
    out.status = status;
    out.url = current_;
    out.bytes = received_;
    out.sha1 = sha_.hex_digest();
    if (sha512_) out.sha512 = sha512_->hex_digest();
    if (options_.on_complete) {
      // From here on the file is the callback's.
      completed_ = true;
      if (auto checked = options_.on_complete(out); !checked) return finish(fail(checked.error()));
    }
    completed_ = true;
    finish(std::move(out));
  }

  void finish(Result<FileFetch> outcome) {
    // From here on no cancel reaches this transfer.
    if (watch_) options_.cancel->unwatch(*watch_);
    if (!completed_) {
      file_ = platform::NewFile();
      if (created_) {
        std::error_code ignore;
        std::filesystem::remove(path_, ignore);
      }
    }
    auto done = std::move(done_);
    // The handle is free before `done` runs, so the next transfer of the lane can take it.
    if (easy_) lane_.give(std::move(easy_));
    delete this;
    done(std::move(outcome));
  }

  HttpClient& client_;
  HttpClient::Impl& impl_;
  FileLane& lane_;
  std::filesystem::path path_;
  FileFetchOptions options_;
  HttpClient::FileFetchDone done_;

  CurlEasy easy_;
  char errbuf_[CURL_ERROR_SIZE] = {};
  std::string asked_;  // the URL as the caller asked for it
  std::string current_;
  int redirects_ = 0;
  Body body_ = Body::Undecided;
  bool location_ = false;

  platform::NewFile file_;
  bool created_ = false;
  bool completed_ = false;
  Sha1 sha_;
  std::optional<Sha512> sha512_;
  std::uint64_t received_ = 0;
  std::uint64_t announced_ = 0;  // Content-Length, 0 when none
  std::optional<AppError> error_;
  std::optional<std::uint64_t> watch_;  // on options_.cancel
  std::atomic<bool> cancelled_{false};
};

}  // namespace

AppError download_cancelled() { return AppError::other(Cause::Cancelled, "download cancelled"); }

void HttpClient::start_fetch_to_file(std::size_t lane, std::string url, std::filesystem::path file,
                                     FileFetchOptions options, FileFetchDone done) {
  if (options.name.empty()) options.name = path_to_utf8(file);
  if (!options.max_bytes) options.max_bytes = kMaxFileTransferBytes;
  auto* transfer =
      new FileTransfer(*this, *impl_, impl_->lane(lane), std::move(file), std::move(options), std::move(done));
  transfer->begin(url);
}

Task<Result<FileFetch>> HttpClient::fetch_to_file(std::string url, std::filesystem::path file) {
  FileFetchOptions options;
  co_return co_await fetch_to_file(std::move(url), std::move(file), std::move(options));
}

Task<Result<FileFetch>> HttpClient::fetch_to_file(std::string url, std::filesystem::path file,
                                                  FileFetchOptions options) {
  std::optional<Result<FileFetch>> out;
  // A named object: g++ 12 destroys a capturing lambda written inside a co_await expression twice.
  auto start = [&](auto handler) {
    start_fetch_to_file(impl_->next_lane++, std::move(url), std::move(file), std::move(options),
                        [&out, h = std::move(handler)](Result<FileFetch> r) mutable {
                          out.emplace(std::move(r));
                          auto ex = asio::get_associated_executor(h);
                          asio::post(ex, std::move(h));
                        });
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(start, asio::use_awaitable);
  co_return std::move(*out);
}

}  // namespace quarn
