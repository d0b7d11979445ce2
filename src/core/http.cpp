#include "core/http.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/http_internal.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "core/url.hpp"
#include "platform/platform.hpp"

namespace quarn {

namespace {}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (ascii_iequals(h.name, name)) return h.value;
  return std::nullopt;
}

std::string_view standard_reason(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

std::string status_error_text(long status, std::string_view url) {
  auto kind = status < 500 ? "client error" : "server error";
  // The registered phrase, never the server's own: HTTP/2 sends none, and the text must not
  // depend on the protocol a server happens to speak.
  auto why = standard_reason(status);
  if (why.empty()) why = "<unknown status code>";
  return fmt::format("HTTP status {} ({} {}) for url ({})", kind, status, why, url);
}

std::string send_error_text(std::string_view url, std::string_view detail) {
  return fmt::format("error sending request for url ({}): {}", url, detail);
}

std::string body_error_text(std::string_view url, std::string_view detail) {
  return fmt::format("error reading response body for url ({}): {}", url, detail);
}

std::string decode_error_text(std::string_view url, std::string_view detail) {
  return fmt::format("error decoding response body for url ({}): {}", url, detail);
}

AppError AppError::request_failed(Cause cause, std::string message, std::string_view url, int status) {
  AppError e = http(std::move(message));
  e.cause = cause;
  e.status = status;
  if (auto parts = parse_url(url)) {
    e.host = parts->port ? fmt::format("{}:{}", parts->host, *parts->port) : parts->host;
    auto rest = std::string_view(parts->rest);
    e.path = std::string(rest.substr(0, rest.find_first_of("?#")));
  }
  return e;
}

bool is_stalled_transfer(const AppError& error) {
  // The transfer library's own words for its low-speed limit, which the error carries as it came.
  return error.kind == ErrorKind::Http && error.text.find("Operation too slow") != std::string::npos;
}

Result<HttpResponse> check_status(HttpResponse response) {
  if (response.status >= 400 && response.status <= 599)
    return fail(AppError::request_failed(Cause::HttpStatus, status_error_text(response.status, response.url),
                                         response.asked_url, static_cast<int>(response.status)));
  return response;
}

AppError unreadable_answer(const HttpResponse& response, std::string_view detail) {
  return AppError::request_failed(Cause::AnswerUnreadable, decode_error_text(response.url, detail), response.asked_url);
}

namespace {

using detail::CurlEasy;
using detail::CurlEngine;
using detail::CurlSlist;
using detail::is_error_status;
using detail::is_redirect_status;

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// File transfers run on lanes of their own beside the main engine. A lane receives, writes and
// hashes its bodies (SHA-1, and SHA-512 where asked), and on a fast link the digests are most of
// its work. With two lanes a modpack import from loopback took 1.2 to 1.4 times curl's time; with
// one lane per two hardware threads (8 on 16) it takes 0.76 times, and a version install 0.8
// instead of 1.26, for a few per cent more CPU time: each thread sleeps and is woken whenever it
// has caught up with the server.
std::size_t file_lane_count() {
  static const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 8);
  return count;
}

// One request/response exchange kept in memory; a redirect chain is several hops.
struct Hop {
  CurlEasy easy{curl_easy_init()};
  CurlSlist headers;
  char errbuf[CURL_ERROR_SIZE] = {};
  HttpResponse response;
  std::uint64_t max_body = 0;
  bool too_large = false;
  bool redirect_body = false;  // the body of a redirect, which nobody reads
  bool decided = false;
};

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto& resp = static_cast<Hop*>(user)->response;
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response (an interim 1xx): forget the previous one's headers.
    resp.headers.clear();
    auto sp1 = line.find(' ');
    auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    resp.reason = sp2 == std::string_view::npos ? "" : std::string(line.substr(sp2 + 1));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    resp.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  size_t len = size * n;
  if (!hop.decided) {
    hop.decided = true;
    long status = 0;
    curl_easy_getinfo(hop.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    auto announced = detail::announced_length(hop.easy.get());
    if (is_redirect_status(status) && hop.response.header("location"))
      hop.redirect_body = true;
    else if (announced && *announced > hop.max_body)
      hop.too_large = true;
  }
  if (hop.redirect_body) return len;
  if (hop.too_large || hop.response.body.size() + len > hop.max_body) {
    hop.too_large = true;
    return 0;  // ends the transfer; the reason is reported instead
  }
  hop.response.body.append(data, len);
  return len;
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const HttpHeader& h) { return ascii_iequals(h.name, name); });
}

void drop_header(std::vector<HttpHeader>& headers, std::string_view name) {
  std::erase_if(headers, [&](const HttpHeader& h) { return ascii_iequals(h.name, name); });
}

}  // namespace

namespace detail {

Cause transfer_cause(CURLcode rc, long os_errno) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Cause::HostUnknown;
    case CURLE_COULDNT_CONNECT:
      return os_errno == ECONNREFUSED ? Cause::ConnectionRefused : Cause::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
      return Cause::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return Cause::SecureConnectionFailed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return Cause::ConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
      return Cause::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return Cause::AddressRefused;
    default:
      return Cause::NetworkFailed;
  }
}

AppError transfer_failure(CURL* easy, CURLcode rc, const char* errbuf, const std::string& current,
                          const std::string& asked, long status) {
  long os_errno = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
  std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  return AppError::request_failed(transfer_cause(rc, os_errno),
                                  status == 0 ? send_error_text(current, detail) : body_error_text(current, detail),
                                  asked);
}

std::optional<std::uint64_t> announced_length(CURL* easy) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

void configure_transfer(CURL* h, const HttpClientConfig& cfg, const std::string& ca_bundle, CURLSH* share,
                        const std::string& url, bool plain_http, curl_slist* headers, char* errbuf,
                        std::optional<std::chrono::milliseconds> remaining) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_USERAGENT, cfg.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked and followed here
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain_http ? "http" : "https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_PIPEWAIT, plain_http ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 15L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 15L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(cfg.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, cfg.low_speed_limit);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(cfg.low_speed_time.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Larger reads than the default 16 KiB: fewer calls and wake-ups for large bodies.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  if (!ca_bundle.empty()) {
    curl_blob blob{const_cast<char*>(ca_bundle.data()), ca_bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (remaining) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(remaining->count())));
}

Result<std::string> redirect_target(const HttpClient& client, const std::string& current, const std::string& asked,
                                    const char* location, int redirects) {
  if (redirects >= kMaxRedirects)
    return fail(
        AppError::request_failed(Cause::TooManyRedirects, send_error_text(current, "too many redirects"), asked));
  auto next = client.resolve_url(location);
  if (!next) return fail(next.error());
  auto parts = url_origin(current);
  auto next_parts = url_origin(*next);
  if (!parts || !next_parts)
    return fail(AppError::request_failed(Cause::AddressRefused, fmt::format("invalid url ({})", *next), asked));
  if (parts->scheme == "https" && next_parts->scheme != "https")
    return fail(AppError::request_failed(
        Cause::AddressRefused, send_error_text(current, fmt::format("refused redirect from https to {}", *next)),
        asked));
  return next;
}

CurlEasy FileLane::take() {
  {
    std::lock_guard lk(m);
    if (!idle.empty()) {
      auto easy = std::move(idle.back());
      idle.pop_back();
      return easy;
    }
  }
  return CurlEasy(curl_easy_init());
}

void FileLane::give(CurlEasy easy) {
  // Not reset: every file transfer sets the same options anew, and a reset would make curl
  // reallocate its receive buffer for the next one.
  std::lock_guard lk(m);
  idle.push_back(std::move(easy));
}

}  // namespace detail

detail::FileLane& HttpClient::Impl::lane(std::size_t n) {
  std::call_once(lanes_made_, [this] {
    for (std::size_t i = 0; i < file_lane_count(); ++i)
      lanes_.push_back(std::make_unique<detail::FileLane>(max_active));
  });
  return *lanes_[n % lanes_.size()];
}

Task<CURLcode> HttpClient::Impl::perform(CURL* easy) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(CURLcode)>(
      [this, easy](auto handler) mutable {
        engine.start(easy, [h = std::move(handler)](CURLcode rc) mutable {
          auto ex = asio::get_associated_executor(h);
          asio::post(ex, [h = std::move(h), rc]() mutable { std::move(h)(rc); });
        });
      },
      asio::use_awaitable);
}

HttpClient::Impl::Impl(std::size_t max_active_, const std::map<std::string, std::string>& origin_overrides)
    : engine(max_active_), max_active(max_active_) {
  for (const auto& [from, to] : origin_overrides) {
    auto parts = parse_url(to);
    overrides.push_back({url_origin(from), to, url_origin(to), parts && parts->rest.empty()});
  }
}

HttpClient::HttpClient(HttpClientConfig config)
    : config_(std::move(config)),
      impl_(std::make_unique<Impl>(config_.max_parallel_transfers, config_.origin_overrides)) {
  curl_slist* list = curl_slist_append(nullptr, "Accept: */*");
  // No "Expect: 100-continue" round trip before a body.
  list = curl_slist_append(list, "Expect:");
  impl_->file_headers.reset(list);
}
HttpClient::~HttpClient() = default;

std::size_t HttpClient::file_lanes() const { return file_lane_count(); }

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientConfig config) {
  static CurlGlobal global;
  auto* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !(info->features & CURL_VERSION_SSL)) return std::unexpected(std::string("libcurl has no TLS support"));

  std::string bundle;
  if (config.extra_ca_file) {
    auto where = path_to_utf8(*config.extra_ca_file);
    auto extra = read_file(*config.extra_ca_file);
    if (!extra)
      return std::unexpected(fmt::format("cannot read the CA file {}: {}", where, display_app_error(extra.error())));
    if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      return std::unexpected(fmt::format("the CA file {} holds no PEM certificate", where));
    // The extra roots come on top of the system's, so a mirror configuration does not make
    // the real services untrusted: libcurl trusts only the list it is given, so the list holds
    // the system's roots as well (Windows: those of its certificate stores; Linux: libcurl's
    // own bundle).
    bundle = platform::system_root_certificates();
    CurlEasy probe{curl_easy_init()};
    char* system_bundle = nullptr;
    if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &system_bundle) == CURLE_OK && system_bundle) {
      if (auto sys = read_file(path_from_utf8(system_bundle))) bundle += std::move(*sys) + "\n";
    }
    if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
    bundle += *extra;
  }

  std::shared_ptr<HttpClient> client(new HttpClient(std::move(config)));
  client->impl_->ca_bundle = std::move(bundle);
  return client;
}

Result<HttpClient::Impl::Target> HttpClient::Impl::resolve(std::string_view url) const {
  // Origins are compared as libcurl will connect: "https://host:443/x" is "https://host".
  auto split = split_url(url);
  Target out;
  std::optional<UrlOrigin> origin;
  const Override* moved = nullptr;
  if (split) {
    for (const auto& o : overrides)
      if (o.from && *o.from == split->origin) {
        moved = &o;
        break;
      }
  }
  if (moved) {
    out.url = moved->to + split->tail;
    origin = moved->to_bare && moved->to_origin ? moved->to_origin : url_origin(out.url);
  } else {
    out.url = std::string(url);
    if (split) origin = std::move(split->origin);
  }
  if (!origin)
    return fail(AppError::request_failed(Cause::AddressRefused, fmt::format("invalid url ({})", out.url), url));
  if (origin->scheme == "https") return out;
  if (origin->scheme == "http" && is_loopback_host(origin->host)) {
    // Plain http only where the configuration points a service at this machine.
    for (const auto& o : overrides)
      if (o.to_origin == origin) {
        out.plain_http = true;
        return out;
      }
  }
  return fail(AppError::request_failed(Cause::AddressRefused,
                                       fmt::format("refused to fetch non-https url ({})", out.url), url));
}

Result<std::string> HttpClient::resolve_url(std::string_view url) const {
  auto target = impl_->resolve(url);
  if (!target) return fail(target.error());
  return std::move(target->url);
}

Task<Result<HttpResponse>> HttpClient::get(std::string url) {
  HttpRequest req;
  req.url = std::move(url);
  co_return co_await send(std::move(req));
}

namespace {

// Sets everything on a hop's handle; the request (headers, body) must outlive the transfer.
void configure(Hop& hop, const HttpClientConfig& cfg, const std::string& ca_bundle, CURLSH* share,
               const std::string& url, bool plain_http, const HttpRequest& request,
               std::optional<std::chrono::milliseconds> remaining) {
  CURL* h = hop.easy.get();
  curl_slist* list = nullptr;
  for (const auto& hd : request.headers) list = curl_slist_append(list, (hd.name + ": " + hd.value).c_str());
  if (!has_header(request.headers, "accept")) list = curl_slist_append(list, "Accept: */*");
  // No "Expect: 100-continue" round trip before a body.
  list = curl_slist_append(list, "Expect:");
  hop.headers.reset(list);

  detail::configure_transfer(h, cfg, ca_bundle, share, url, plain_http, list, hop.errbuf, remaining);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);

  const auto& m = request.method;
  if (m == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (m == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (m == "POST" || !request.body.empty()) {
    if (m != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
}

// The request for the next hop of a redirect, as browsers and curl do it: 303 (and 301/302
// after a POST) continue as GET without the body.
void rewrite_for_redirect(HttpRequest& req, long status) {
  bool to_get = (status == 303 && req.method != "HEAD") || ((status == 301 || status == 302) && req.method == "POST");
  if (!to_get) return;
  req.method = "GET";
  req.body.clear();
  drop_header(req.headers, "content-type");
  drop_header(req.headers, "content-length");
}

}  // namespace

Task<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
  auto target = resolve_url(request.url);
  if (!target) co_return fail(target.error());
  std::string current = std::move(*target);
  const std::string& asked = request.url;

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (request.timeout) deadline = Clock::now() + *request.timeout;

  for (int redirects = 0;; ++redirects) {
    std::optional<std::chrono::milliseconds> remaining;
    if (deadline) {
      remaining = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (remaining->count() <= 0)
        co_return fail(
            AppError::request_failed(Cause::TimedOut, send_error_text(current, "operation timed out"), asked));
    }
    auto parts = url_origin(current);
    bool plain_http = parts && parts->scheme == "http";

    Hop hop;
    if (!hop.easy)
      co_return fail(AppError::request_failed(Cause::NetworkFailed,
                                              send_error_text(current, "could not create a transfer"), asked));
    hop.max_body = config_.max_body_bytes;
    configure(hop, config_, impl_->ca_bundle, impl_->engine.share(), current, plain_http, request, remaining);

    CURLcode rc = co_await impl_->perform(hop.easy.get());
    long status = 0;
    curl_easy_getinfo(hop.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    hop.response.status = status;
    hop.response.url = current;
    hop.response.asked_url = asked;

    if (hop.too_large) {
      co_return fail(AppError::request_failed(
          Cause::AnswerTooLarge,
          body_error_text(current, fmt::format("the body is longer than the limit of {} bytes", hop.max_body)), asked));
    }
    if (rc != CURLE_OK)
      co_return fail(detail::transfer_failure(hop.easy.get(), rc, hop.errbuf, current, asked, status));

    char* location = nullptr;
    if (is_redirect_status(status) && curl_easy_getinfo(hop.easy.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location) {
      auto next = detail::redirect_target(*this, current, asked, location, redirects);
      if (!next) co_return fail(next.error());
      if (url_origin(current) != url_origin(*next)) drop_header(request.headers, "authorization");
      rewrite_for_redirect(request, status);
      current = std::move(*next);
      continue;
    }
    co_return std::move(hop.response);
  }
}

}  // namespace quarn
