#pragma once
// What the in-memory exchange (http.cpp) and the file transfers (http_file.cpp) share: the
// client's engines, the transfer settings and the redirect rules.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "core/http.hpp"
#include "core/http_engine.hpp"
#include "core/url.hpp"

namespace quarn {

namespace detail {

inline constexpr int kMaxRedirects = 10;

inline bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

inline bool is_error_status(long status) { return status >= 400 && status <= 599; }

// Why a transfer that ended with `rc` failed; `os_errno` is the system's error of its
// connection, where libcurl kept one.
Cause transfer_cause(CURLcode rc, long os_errno);

// The failure of a transfer to `current` (asked for as `asked`) that ended with `rc`: nothing
// came back (`status` 0), or the body broke off.
AppError transfer_failure(CURL* easy, CURLcode rc, const char* errbuf, const std::string& current,
                          const std::string& asked, long status);

// The length a response announces, when it announces one.
std::optional<std::uint64_t> announced_length(CURL* easy);

// Everything but the callbacks: target, protocols, TLS, timeouts, reads. `headers` and `errbuf`
// must outlive the transfer.
void configure_transfer(CURL* h, const HttpClientConfig& cfg, const std::string& ca_bundle, CURLSH* share,
                        const std::string& url, bool plain_http, curl_slist* headers, char* errbuf,
                        std::optional<std::chrono::milliseconds> remaining);

// Where a redirect from `current` to `location` leads after `redirects` earlier hops: the
// origin overrides apply again, an https page may not send us to http, and the eleventh hop ends
// the chain.
Result<std::string> redirect_target(const HttpClient& client, const std::string& current, const std::string& asked,
                                    const char* location, int redirects);

// A thread of its own for file transfers: their bodies are written and hashed there as they
// arrive, so a slow disk never holds up the requests of the main engine (sign-in, documents).
struct FileLane {
  explicit FileLane(std::size_t max_active) : engine(max_active) {}

  // A handle of an ended transfer (reset), or a new one.
  CurlEasy take();
  void give(CurlEasy easy);

  std::mutex m;
  std::vector<CurlEasy> idle;  // guarded by m; declared before the engine, whose shutdown gives handles back
  CurlEngine engine;
};

}  // namespace detail

struct HttpClient::Impl {
  Impl(std::size_t max_active_, const std::map<std::string, std::string>& origin_overrides);

  // A URL with the origin overrides applied, and whether it goes out over plain http.
  struct Target {
    std::string url;
    bool plain_http = false;
  };
  // See HttpClient::resolve_url, with one reading of `url`.
  Result<Target> resolve(std::string_view url) const;

  // The lane for a transfer numbered `n` (any number; lanes are started on first use).
  detail::FileLane& lane(std::size_t n);

  // Requests kept in memory. Its share handle (DNS, TLS sessions) serves the lanes too, so it is
  // declared first and goes last.
  detail::CurlEngine engine;
  std::size_t max_active;
  std::string ca_bundle;           // system roots + the configured extra ones; empty: curl's defaults
  detail::CurlSlist file_headers;  // the request headers of every file transfer
  std::atomic<std::size_t> next_lane{0};

  // The configured overrides in the map's order, their origins parsed once.
  struct Override {
    std::optional<UrlOrigin> from;
    std::string to;
    std::optional<UrlOrigin> to_origin;
    // `to` is "scheme://host[:port]" alone: whatever path follows, the origin stays to_origin.
    bool to_bare = false;
  };
  std::vector<Override> overrides;

  using Resume = std::move_only_function<void()>;
  // `cancelled` (may be null) as for CurlEngine::start.
  Task<CURLcode> perform(CURL* easy, const std::atomic<bool>* cancelled = nullptr);

 private:
  std::once_flag lanes_made_;
  std::vector<std::unique_ptr<detail::FileLane>> lanes_;
};

}  // namespace quarn
