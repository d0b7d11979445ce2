#include "core/http.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/url.hpp"

namespace quarn {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (h.name.size() == name.size() &&
        std::equal(h.name.begin(), h.name.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return h.value;
  }
  return std::nullopt;
}

std::string_view standard_reason(long status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

std::string status_error_text(long status, std::string_view reason, std::string_view url) {
  auto kind = status < 500 ? "client error" : "server error";
  auto why = standard_reason(status);
  if (why.empty()) why = reason;
  if (why.empty()) return fmt::format("HTTP status {} ({}) for url ({})", kind, status, url);
  return fmt::format("HTTP status {} ({} {}) for url ({})", kind, status, why, url);
}

Result<HttpResponse> check_status(HttpResponse response) {
  if (response.status >= 400 && response.status <= 599)
    return fail(AppError::http(status_error_text(response.status, response.reason, response.url)));
  return response;
}

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct SharedCache {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  SharedCache() {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* p) {
      static_cast<SharedCache*>(p)->locks[d].lock();
    });
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void* p) {
      static_cast<SharedCache*>(p)->locks[d].unlock();
    });
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  }
  ~SharedCache() { curl_share_cleanup(share); }
};

struct Exchange {
  HttpResponse response;
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
  static_cast<Exchange*>(user)->response.body.append(data, size * n);
  return size * n;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto& resp = static_cast<Exchange*>(user)->response;
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or a 100 Continue): forget the previous one's headers.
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

}  // namespace

struct HttpClient::Impl {
  SharedCache cache;
};

HttpClient::HttpClient(HttpClientConfig config) : config_(std::move(config)), impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientConfig config) {
  static CurlGlobal global;
  auto* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !(info->features & CURL_VERSION_SSL)) return std::unexpected(std::string("libcurl has no TLS support"));
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(config)));
}

Result<std::string> HttpClient::resolve_url(std::string_view url) const {
  std::string target(url);
  for (const auto& [from, to] : config_.origin_overrides) {
    if (url_has_origin(url, from)) {
      target = to + std::string(url.substr(from.size()));
      break;
    }
  }
  auto parts = parse_url(target);
  if (!parts) return fail(AppError::http(fmt::format("invalid url ({})", target)));
  if (parts->scheme == "https") return target;
  if (parts->scheme == "http" && is_loopback_host(parts->host)) {
    // Plain http only where the configuration points a service at this machine.
    for (const auto& [from, to] : config_.origin_overrides)
      if (url_has_origin(target, to)) return target;
  }
  return fail(AppError::http(fmt::format("refused to fetch non-https url ({})", target)));
}

Task<Result<HttpResponse>> HttpClient::get(std::string url) {
  HttpRequest req;
  req.url = std::move(url);
  co_return co_await send(std::move(req));
}

Task<Result<HttpResponse>> HttpClient::send(HttpRequest request) {
  auto target = resolve_url(request.url);
  if (!target) co_return fail(target.error());
  bool plain_http = target->starts_with("http://");
  co_return co_await run_blocking([&]() -> Result<HttpResponse> {
    CURL* h = curl_easy_init();
    if (!h) return fail(AppError::http("could not create a transfer"));
    Exchange ex;
    curl_slist* headers = nullptr;
    bool has_accept = false;
    for (const auto& hd : request.headers) {
      headers = curl_slist_append(headers, (hd.name + ": " + hd.value).c_str());
      if (hd.name.size() == 6 && strncasecmp(hd.name.c_str(), "accept", 6) == 0) has_accept = true;
    }
    if (!has_accept) headers = curl_slist_append(headers, "Accept: */*");
    curl_easy_setopt(h, CURLOPT_URL, target->c_str());
    curl_easy_setopt(h, CURLOPT_SHARE, impl_->cache.share);
    curl_easy_setopt(h, CURLOPT_USERAGENT, config_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain_http ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, plain_http ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 15L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    if (config_.extra_ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, config_.extra_ca_file->c_str());
    if (request.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    if (request.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    char* final_url = nullptr;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url);
    ex.response.status = status;
    ex.response.url = final_url ? final_url : *target;
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    if (rc != CURLE_OK)
      return fail(AppError::http(fmt::format("error sending request for url ({}): {}", *target, curl_easy_strerror(rc))));
    return std::move(ex.response);
  });
}

}  // namespace quarn
