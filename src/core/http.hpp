#pragma once
// The launcher's HTTP client: one shared instance per process, built once with the launcher's
// user agent. Requests kept in memory run on one transfer engine (libcurl multi), bodies streamed
// into files on a few file lanes beside it (each an engine of its own); each pools and reuses
// its connections, with HTTP/2 where a server offers it, and all share DNS and TLS sessions.
// Requests run as coroutines; a transport failure is AppError::Http, a status is returned as it
// came (check_status turns 400–599 into Http).
//
// Safety rules that hold for every request:
// - only https is fetched; plain http only for a loopback replacement origin of
//   launcher-config.json, and every URL (also one taken from a downloaded document or a
//   redirect) passes through the origin overrides first;
// - redirects are followed (10 hops at most) but never from https to http, and an
//   Authorization header never goes to another origin;
// - a connection that cannot be set up within `connect_timeout`, or a transfer slower than
//   `low_speed_limit` bytes/s for `low_speed_time`, ends with Http. There is no limit on the
//   length of a whole transfer unless a request sets one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel_signal.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"

namespace quarn {

inline constexpr std::string_view kUserAgent = "QuarnLauncher/0.17.3";

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // "User-Agent" and "Accept" given here replace the client's own ("QuarnLauncher/…", "*/*").
  std::vector<HttpHeader> headers;
  std::string body;
  // A limit on the whole exchange, for callers that hold a lock while they wait (sign-in).
  std::optional<std::chrono::milliseconds> timeout;
  // Once cancelled, the exchange ends at once (one not started yet fails without a request) with
  // download_cancelled(); other requests go on untouched.
  CancelSignalPtr cancel;
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // "Not Found"; empty over HTTP/2, which has no reason phrase
  std::vector<HttpHeader> headers;
  std::string body;
  std::string url;  // the URL really fetched last (after overrides and redirects)
  // The URL as the caller asked for it (before overrides and redirects): a failure names the
  // service by it.
  std::string asked_url;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

struct HttpClientConfig {
  std::string user_agent{kUserAgent};
  // Real origin ("https://host[:port]") → replacement origin; path and query are kept.
  std::map<std::string, std::string> origin_overrides;
  // PEM bundle of roots trusted in addition to the system's.
  std::optional<std::filesystem::path> extra_ca_file;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // A transfer slower than `low_speed_limit` bytes/s for this long is ended (whole seconds).
  std::chrono::seconds low_speed_time{60};
  long low_speed_limit = 1024;
  // Transfers inside the engine at once; more wait in order. Callers bound their own batches
  // (see run_download_pool); this only keeps a runaway caller from opening sockets without end.
  std::size_t max_parallel_transfers = 128;
  // The largest body send() keeps in memory; a longer one (or one whose Content-Length says so)
  // ends the transfer at once with Http.
  std::uint64_t max_body_bytes = 64ull * 1024 * 1024;
};

// What a body streamed into a file produced.
struct FileFetch {
  long status = 0;
  std::string url;          // the URL really fetched last
  std::uint64_t bytes = 0;  // body length as received
  std::string sha1;         // SHA-1 of the body, 40 lower-case hex digits
  std::string sha512;       // SHA-512 of the body, 128 lower-case hex digits, when asked for
};

// A body streamed into a file whose caller sets no limit of its own stops at this (1 GiB): no
// transfer to disk is unbounded. Callers bound a file by its declared size where one is known.
inline constexpr std::uint64_t kMaxFileTransferBytes = 1ull << 30;

struct FileFetchOptions {
  // Called as each piece of the body arrives, on the thread that writes the file, with the bytes
  // so far and the length the response announced (0 without a Content-Length). Must not block.
  std::function<void(std::uint64_t received, std::uint64_t total)> on_progress;
  // A body longer than this, or announced longer by its Content-Length, ends the transfer at
  // once with Http naming `name` (the file the caller is making). Without it:
  // kMaxFileTransferBytes.
  std::optional<std::uint64_t> max_bytes;
  std::string name;
  // Also compute the body's SHA-512, in the same pass as the write and the SHA-1.
  bool sha512 = false;
  // Runs on the thread that wrote the file, once the whole body is in the closed file and before
  // the fetch ends, so that a check and a rename need no trip of their own. It must not wait for
  // other transfers. A failure it returns is the fetch's failure (the file is then left to the
  // callback: it removes what it wants gone).
  std::move_only_function<Status(const FileFetch&)> on_complete;
  // Once cancelled, the transfer ends at once (one not started yet fails without a request) with
  // Other "download cancelled", and its file is removed; other transfers go on untouched.
  CancelSignalPtr cancel;
};

// Other "download cancelled": the failure of a transfer or request ended by its CancelSignal.
AppError download_cancelled();

class HttpClient {
 public:
  // Fails only when the underlying library cannot be set up or the extra CA file cannot be
  // read; start-up then ends with the text.
  static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientConfig config);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The whole body is kept in memory; use fetch_to_file for anything large.
  Task<Result<HttpResponse>> send(HttpRequest request);
  Task<Result<HttpResponse>> get(std::string url);

  // GET whose body is streamed into `file`, a new file (an existing one is Io), while its
  // SHA-1 is computed. File transfers run on lanes of their own (each a thread with its own
  // connections), apart from the engine of send(): the body is written and hashed there straight
  // from the transfer's buffer as it arrives, so memory stays bounded whatever the size, and a
  // slow disk holds up only the file transfers of its lane.
  // - A status from 400 to 599 fails with the status text and `file` is never created.
  // - A failed create or write is Io, a broken transfer Http.
  // - On any failure before `on_complete` a file this call created is removed again.
  Task<Result<FileFetch>> fetch_to_file(std::string url, std::filesystem::path file, FileFetchOptions options);
  // Without options (no limit, no callback). An overload, not a default argument: g++ 12 would
  // destroy a defaulted options aggregate built inside the caller's co_await twice.
  Task<Result<FileFetch>> fetch_to_file(std::string url, std::filesystem::path file);

  // fetch_to_file without a coroutine, for pools of many files. The fetch runs on lane
  // `lane % file_lanes()`; `done` runs once, on that lane's thread when the transfer has started
  // (after `on_complete`), else at once on the caller's, and may start the next fetch: from the
  // lane's own thread it joins the lane without any wake-up.
  using FileFetchDone = std::move_only_function<void(Result<FileFetch>)>;
  void start_fetch_to_file(std::size_t lane, std::string url, std::filesystem::path file, FileFetchOptions options,
                           FileFetchDone done);
  std::size_t file_lanes() const;

  // The URL a request really goes to (origin overrides applied). Refuses any scheme but https,
  // and http only for a loopback replacement origin.
  Result<std::string> resolve_url(std::string_view url) const;

  const HttpClientConfig& config() const { return config_; }

  struct Impl;

 private:
  explicit HttpClient(HttpClientConfig config);
  HttpClientConfig config_;
  std::unique_ptr<Impl> impl_;
};

// The Http error texts, kept in one place so every subsystem reports alike. Each failure made
// here carries its cause (core/error.hpp) with the service's host and the request's path.
// "HTTP status client error (404 Not Found) for url (<url>)" for 400–599, the response otherwise;
// a code without a registered phrase reads "(499 <unknown status code>)".
Result<HttpResponse> check_status(HttpResponse response);
// "http: error decoding response body for url (<url>): <detail>": a document in the response
// that did not parse.
AppError unreadable_answer(const HttpResponse& response, std::string_view detail);
// `error` met in a document the service at `url` sent: its text stays, its cause becomes
// AnswerUnreadable with the service's host and path, as a failure of the service and not of
// the launcher's own data.
AppError unreadable_answer_at(std::string_view url, AppError error);
// `error` with `cause` met at the service at `url` (and its `status`, when the cause is one):
// the text stays, the facts are the service's host and the request's path.
AppError service_failure_at(Cause cause, std::string_view url, AppError error, int status = 0);
std::string status_error_text(long status, std::string_view url);
std::string_view standard_reason(long status);  // "" for a code without a registered phrase
// "error sending request for url (<url>): <detail>" — nothing usable came back.
std::string send_error_text(std::string_view url, std::string_view detail);
// "error reading response body for url (<url>): <detail>" — the body broke off.
std::string body_error_text(std::string_view url, std::string_view detail);
// "error decoding response body for url (<url>): <detail>" — a document that did not parse.
std::string decode_error_text(std::string_view url, std::string_view detail);
// Whether the error ended a transfer whose body stopped coming: slower than `low_speed_limit`
// for `low_speed_time`, as opposed to a connection that broke or was refused.
bool is_stalled_transfer(const AppError& error);

}  // namespace quarn
