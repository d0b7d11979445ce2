#pragma once
// The launcher's HTTP client: one shared instance per process, built once with the launcher's
// user agent. Requests run as coroutines; a transport failure is AppError::Http, a status is
// returned as it came (check_status turns 400–599 into Http).

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  std::vector<HttpHeader> headers;
  std::string body;
  // A limit on the whole exchange, for callers that hold a lock while they wait (sign-in).
  std::optional<std::chrono::milliseconds> timeout;
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // "Not Found"
  std::vector<HttpHeader> headers;
  std::string body;
  std::string url;  // the final URL after redirects

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

struct HttpClientConfig {
  std::string user_agent{kUserAgent};
  // Real origin ("https://host[:port]") → replacement origin; path and query are kept.
  std::map<std::string, std::string> origin_overrides;
  // PEM bundle of extra trusted roots.
  std::optional<std::filesystem::path> extra_ca_file;
};

class HttpClient {
 public:
  // Fails only when the underlying library cannot be set up; start-up then ends.
  static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientConfig config);
  ~HttpClient();

  Task<Result<HttpResponse>> send(HttpRequest request);
  Task<Result<HttpResponse>> get(std::string url);

  // The URL a request really goes to (origin overrides applied). Refuses any scheme but https,
  // and http only for a loopback replacement origin.
  Result<std::string> resolve_url(std::string_view url) const;

  const HttpClientConfig& config() const { return config_; }

 private:
  explicit HttpClient(HttpClientConfig config);
  struct Impl;
  HttpClientConfig config_;
  std::unique_ptr<Impl> impl_;
};

// "HTTP status client error (404 Not Found) for url (<url>)" for 400–599, the response otherwise.
Result<HttpResponse> check_status(HttpResponse response);
std::string status_error_text(long status, std::string_view reason, std::string_view url);
std::string_view standard_reason(long status);

}  // namespace quarn
