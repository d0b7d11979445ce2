#include "core/http.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/http_engine.hpp"
#include "core/paths.hpp"
#include "core/url.hpp"
#include "platform/files.hpp"

namespace quarn {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (iequals(h.name, name)) return h.value;
  return std::nullopt;
}

std::string_view standard_reason(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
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

Result<HttpResponse> check_status(HttpResponse response) {
  if (response.status >= 400 && response.status <= 599)
    return fail(AppError::http(status_error_text(response.status, response.url)));
  return response;
}

namespace {

using detail::CurlEasy;
using detail::CurlEngine;
using detail::CurlSlist;

constexpr int kMaxRedirects = 10;

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_error_status(long status) { return status >= 400 && status <= 599; }

// The body of a file fetch. The engine thread gathers the bytes; the file is created, written,
// hashed and closed by jobs on the blocking pool, run one after another on the sink's strand.
// A small body is written by one job when the transfer ends, a large one a piece at a time.
class FileSink {
 public:
  // Bytes gathered before a piece goes to the writer, and the most that may wait for it before
  // the transfer is paused.
  static constexpr std::size_t kPiece = 256 * 1024;
  static constexpr std::size_t kBacklog = 1024 * 1024;

  FileSink(std::filesystem::path path, FileFetchOptions options, CurlEngine& engine)
      : path_(std::move(path)),
        options_(std::move(options)),
        engine_(&engine),
        strand_(asio::make_strand(Runtime::shared().blocking_pool())) {}

  const std::optional<std::uint64_t>& max_bytes() const { return options_.max_bytes; }
  const std::string& name() const { return options_.name; }

  // Engine thread: takes `len` bytes, or tells curl to hold them (CURL_WRITEFUNC_PAUSE), or 0
  // to end the transfer when the writer has failed.
  std::size_t take(CURL* easy, const char* data, std::size_t len) {
    if (failed_.load()) return 0;
    if (backlog_.load() > kBacklog) {
      paused_.store(true);
      // The writer may have drained everything between the test and the flag.
      if (backlog_.load() > kBacklog || !paused_.exchange(false)) return CURL_WRITEFUNC_PAUSE;
    }
    if (!easy_) {
      easy_ = easy;
      // Sized once from the announced length, so a small body is gathered without regrowing.
      curl_off_t announced = -1;
      curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0) {
        announced_ = static_cast<std::uint64_t>(announced);
        gathered_.reserve(std::min<std::size_t>(static_cast<std::size_t>(announced), kPiece));
      }
    }
    gathered_.append(data, len);
    received_ += len;
    if (options_.on_progress) options_.on_progress(received_, announced_);
    if (gathered_.size() >= kPiece) hand_over();
    return len;
  }

  std::uint64_t received() const { return received_; }

  // Engine thread, once the transfer has ended. `keep`: the body is complete and wanted (the
  // file is made even when it is empty); otherwise whatever was written goes. `resume` is
  // called when the writer is done with this sink.
  void end(bool keep, std::move_only_function<void()> resume) {
    if (!keep && !handed_over_) {
      resume();
      return;
    }
    auto piece = std::move(gathered_);
    Runtime::shared().post_blocking(strand_, [this, keep, piece = std::move(piece), resume = std::move(resume)]() mutable {
      if (keep) {
        write_piece(piece);
        if (!error_) {
          if (auto closed = file_.close(); !closed) error_ = closed.error();
        }
        if (!error_) {
          result_.bytes = written_;
          result_.sha1 = sha_.hex_digest();
          if (options_.on_complete) {
            if (auto done = options_.on_complete(result_); !done) {
              error_ = done.error();
              completed_ = true;  // the callback has dealt with the file
            }
          }
          completed_ = true;
        }
      }
      if (!completed_) discard();
      resume();
    });
  }

  // After the exchange: the writer's verdict and what it produced.
  const std::optional<AppError>& error() const { return error_; }
  bool completed() const { return completed_; }
  FileFetch& result() { return result_; }

 private:
  void hand_over() {
    handed_over_ = true;
    std::size_t n = gathered_.size();
    backlog_ += n;
    Runtime::shared().post_blocking(strand_, [this, piece = std::move(gathered_), n]() mutable {
      write_piece(piece);
      backlog_ -= n;
      if (paused_.exchange(false)) engine_->resume(easy_);
    });
    gathered_ = std::string();
    gathered_.reserve(kPiece);
  }

  // Strand: appends a piece to the file, creating it first.
  void write_piece(std::string_view piece) {
    if (error_) return;
    if (!file_.is_open() && !created_) {
      auto made = platform::NewFile::create(path_);
      if (!made) return set_failed(made.error());
      file_ = std::move(*made);
      created_ = true;
    }
    sha_.update(piece);
    written_ += piece.size();
    if (auto w = file_.write(piece); !w) set_failed(w.error());
  }

  void set_failed(AppError e) {
    error_ = std::move(e);
    failed_.store(true);
    if (paused_.exchange(false)) engine_->resume(easy_);
  }

  void discard() {
    file_ = platform::NewFile();
    if (created_) {
      std::error_code ignore;
      std::filesystem::remove(path_, ignore);
    }
  }

  std::filesystem::path path_;
  FileFetchOptions options_;
  CurlEngine* engine_;
  asio::strand<asio::thread_pool::executor_type> strand_;

  // Engine thread only.
  std::string gathered_;
  std::uint64_t received_ = 0;
  std::uint64_t announced_ = 0;  // Content-Length, 0 when none
  bool handed_over_ = false;
  CURL* easy_ = nullptr;

  std::atomic<std::size_t> backlog_{0};
  std::atomic<bool> paused_{false};
  std::atomic<bool> failed_{false};

  // Strand only (read by the caller after the last job).
  platform::NewFile file_;
  bool created_ = false;
  bool completed_ = false;
  Sha1 sha_;
  std::uint64_t written_ = 0;
  std::optional<AppError> error_;
  FileFetch result_;
};

// One request/response exchange; a redirect chain is several hops.
struct Hop {
  enum class Body { Undecided, Keep, Discard, Refuse, TooLarge };

  CurlEasy easy{curl_easy_init()};
  CurlSlist headers;
  char errbuf[CURL_ERROR_SIZE] = {};
  HttpResponse response;
  FileSink* sink = nullptr;
  std::uint64_t max_body = 0;  // for a body kept in memory
  Body body = Body::Undecided;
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

// The length a response announces, when it announces one.
std::optional<std::uint64_t> announced_length(CURL* easy) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  size_t len = size * n;
  if (hop.body == Hop::Body::Undecided) {
    long status = 0;
    curl_easy_getinfo(hop.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    auto limit = hop.sink ? hop.sink->max_bytes() : std::optional<std::uint64_t>(hop.max_body);
    auto announced = announced_length(hop.easy.get());
    if (is_redirect_status(status) && hop.response.header("location")) hop.body = Hop::Body::Discard;
    else if (hop.sink && is_error_status(status)) hop.body = Hop::Body::Refuse;
    else if (limit && announced && *announced > *limit) hop.body = Hop::Body::TooLarge;
    else hop.body = Hop::Body::Keep;
  }
  switch (hop.body) {
    case Hop::Body::Discard: return len;
    case Hop::Body::Refuse:
    case Hop::Body::TooLarge: return 0;  // ends the transfer; the reason is reported instead
    default: break;
  }
  if (!hop.sink) {
    if (hop.response.body.size() + len > hop.max_body) {
      hop.body = Hop::Body::TooLarge;
      return 0;
    }
    hop.response.body.append(data, len);
    return len;
  }
  if (auto limit = hop.sink->max_bytes(); limit && hop.sink->received() + len > *limit) {
    hop.body = Hop::Body::TooLarge;
    return 0;
  }
  return hop.sink->take(hop.easy.get(), data, len);
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const HttpHeader& h) { return iequals(h.name, name); });
}

void drop_header(std::vector<HttpHeader>& headers, std::string_view name) {
  std::erase_if(headers, [&](const HttpHeader& h) { return iequals(h.name, name); });
}

}  // namespace

struct HttpClient::Impl {
  explicit Impl(std::size_t max_active) : engine(max_active) {}

  CurlEngine engine;
  std::string ca_bundle;  // system roots + the configured extra ones; empty: curl's defaults

  using Resume = std::move_only_function<void()>;
  // `on_engine` runs on the engine thread when the transfer ends and gets the caller's
  // resumption, which it must call exactly once, there or on another thread.
  Task<CURLcode> perform(CURL* easy, std::move_only_function<void(CURLcode, Resume)> on_engine) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(CURLcode)>(
        [this, easy, on_engine = std::move(on_engine)](auto handler) mutable {
          engine.start(easy, [h = std::move(handler), on_engine = std::move(on_engine)](CURLcode rc) mutable {
            Resume resume = [h = std::move(h), rc]() mutable {
              auto ex = asio::get_associated_executor(h);
              asio::post(ex, [h = std::move(h), rc]() mutable { std::move(h)(rc); });
            };
            if (on_engine) on_engine(rc, std::move(resume));
            else resume();
          });
        },
        asio::use_awaitable);
  }
};

HttpClient::HttpClient(HttpClientConfig config)
    : config_(std::move(config)), impl_(std::make_unique<Impl>(config_.max_parallel_transfers)) {}
HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientConfig config) {
  static CurlGlobal global;
  auto* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !(info->features & CURL_VERSION_SSL)) return std::unexpected(std::string("libcurl has no TLS support"));

  std::string bundle;
  if (config.extra_ca_file) {
    auto where = path_to_utf8(*config.extra_ca_file);
    auto extra = read_file(*config.extra_ca_file);
    if (!extra) return std::unexpected(fmt::format("cannot read the CA file {}: {}", where, display_app_error(extra.error())));
    if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      return std::unexpected(fmt::format("the CA file {} holds no PEM certificate", where));
    // The extra roots come on top of the system's, so a mirror configuration does not make
    // the real services untrusted.
    CurlEasy probe{curl_easy_init()};
    char* system_bundle = nullptr;
    if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &system_bundle) == CURLE_OK && system_bundle) {
      if (auto sys = read_file(system_bundle)) bundle = std::move(*sys) + "\n";
    }
    bundle += *extra;
  }

  std::shared_ptr<HttpClient> client(new HttpClient(std::move(config)));
  client->impl_->ca_bundle = std::move(bundle);
  return client;
}

Result<std::string> HttpClient::resolve_url(std::string_view url) const {
  // Origins are compared as libcurl will connect: "https://host:443/x" is "https://host".
  std::string target(url);
  for (const auto& [from, to] : config_.origin_overrides) {
    if (auto moved = rebase_url(url, from, to)) {
      target = std::move(*moved);
      break;
    }
  }
  auto origin = url_origin(target);
  if (!origin) return fail(AppError::http(fmt::format("invalid url ({})", target)));
  if (origin->scheme == "https") return target;
  if (origin->scheme == "http" && is_loopback_host(origin->host)) {
    // Plain http only where the configuration points a service at this machine.
    for (const auto& [from, to] : config_.origin_overrides)
      if (url_origin(to) == origin) return target;
  }
  return fail(AppError::http(fmt::format("refused to fetch non-https url ({})", target)));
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

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_USERAGENT, cfg.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked and followed here
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain_http ? "http" : "https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  if (!plain_http) curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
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
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, hop.errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
  if (!ca_bundle.empty()) {
    curl_blob blob{const_cast<char*>(ca_bundle.data()), ca_bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (remaining) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(remaining->count())));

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

// The exchange with its redirect chain, shared by send() and fetch_to_file().
static Task<Result<HttpResponse>> exchange(HttpClient& client, HttpClient::Impl& impl, HttpRequest request,
                                           FileSink* sink) {
  auto target = client.resolve_url(request.url);
  if (!target) co_return fail(target.error());
  std::string current = std::move(*target);

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (request.timeout) deadline = Clock::now() + *request.timeout;

  for (int redirects = 0;; ++redirects) {
    std::optional<std::chrono::milliseconds> remaining;
    if (deadline) {
      remaining = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (remaining->count() <= 0) co_return fail(AppError::http(send_error_text(current, "operation timed out")));
    }
    auto parts = url_origin(current);
    bool plain_http = parts && parts->scheme == "http";

    Hop hop;
    if (!hop.easy) co_return fail(AppError::http(send_error_text(current, "could not create a transfer")));
    hop.sink = sink;
    hop.max_body = client.config().max_body_bytes;
    configure(hop, client.config(), impl.ca_bundle, impl.engine.share(), current, plain_http, request, remaining);

    // A body for a file is finished (written, closed, checked by the caller's callback) by the
    // writer before this coroutine resumes: no further trip to any pool.
    CURLcode rc = co_await impl.perform(hop.easy.get(), [&hop](CURLcode rc, HttpClient::Impl::Resume resume) {
      if (!hop.sink) return resume();
      long st = 0;
      curl_easy_getinfo(hop.easy.get(), CURLINFO_RESPONSE_CODE, &st);
      bool redirect = is_redirect_status(st) && hop.response.header("location");
      bool keep = rc == CURLE_OK && !is_error_status(st) && !redirect && hop.body != Hop::Body::Discard;
      hop.sink->end(keep, std::move(resume));
    });
    long status = 0;
    curl_easy_getinfo(hop.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    hop.response.status = status;
    hop.response.url = current;

    if (hop.body == Hop::Body::TooLarge) {
      auto limit = sink ? *sink->max_bytes() : hop.max_body;
      auto what = sink ? fmt::format("the body is longer than the {} bytes expected for {}", limit, sink->name())
                       : fmt::format("the body is longer than the limit of {} bytes", limit);
      co_return fail(AppError::http(body_error_text(current, what)));
    }
    if (rc != CURLE_OK) {
      if (sink && sink->error() && !sink->completed()) co_return fail(*sink->error());
      if (hop.body == Hop::Body::Refuse)
        co_return fail(AppError::http(status_error_text(status, current)));
      std::string detail = hop.errbuf[0] ? std::string(hop.errbuf) : std::string(curl_easy_strerror(rc));
      co_return fail(AppError::http(status == 0 ? send_error_text(current, detail) : body_error_text(current, detail)));
    }

    char* location = nullptr;
    if (is_redirect_status(status) && curl_easy_getinfo(hop.easy.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location) {
      if (redirects >= kMaxRedirects)
        co_return fail(AppError::http(send_error_text(current, "too many redirects")));
      auto next = client.resolve_url(location);
      if (!next) co_return fail(next.error());
      auto next_parts = url_origin(*next);
      if (!parts || !next_parts) co_return fail(AppError::http(fmt::format("invalid url ({})", *next)));
      if (parts->scheme == "https" && next_parts->scheme != "https")
        co_return fail(AppError::http(send_error_text(current, fmt::format("refused redirect from https to {}", *next))));
      if (*parts != *next_parts) drop_header(request.headers, "authorization");
      rewrite_for_redirect(request, status);
      current = std::move(*next);
      continue;
    }
    co_return std::move(hop.response);
  }
}

Task<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
  co_return co_await exchange(*this, *impl_, std::move(request), nullptr);
}

Task<Result<FileFetch>> HttpClient::fetch_to_file(std::string url, std::filesystem::path file) {
  FileFetchOptions options;
  co_return co_await fetch_to_file(std::move(url), std::move(file), std::move(options));
}

Task<Result<FileFetch>> HttpClient::fetch_to_file(std::string url, std::filesystem::path file,
                                                  FileFetchOptions options) {
  if (options.name.empty()) options.name = path_to_utf8(file);
  FileSink sink(std::move(file), std::move(options), impl_->engine);
  HttpRequest request;
  request.url = std::move(url);
  auto response = co_await exchange(*this, *impl_, std::move(request), &sink);
  // The writer has finished with the sink by now, whatever happened.
  if (!response) co_return fail(response.error());
  if (is_error_status(response->status))
    co_return fail(AppError::http(status_error_text(response->status, response->url)));
  if (sink.error()) co_return fail(*sink.error());
  if (!sink.completed()) co_return fail(AppError::other("the download ended without its file"));
  FileFetch out = std::move(sink.result());
  out.status = response->status;
  out.url = response->url;
  co_return out;
}

}  // namespace quarn
