#pragma once
// Small URL helpers: origin matching for the service overrides, loopback checks, encoding.

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets
  std::optional<int> port;
  std::string rest;    // path, query and fragment, from the first "/", "?" or "#"
};

std::optional<UrlParts> parse_url(std::string_view url);

// True when `url` begins with `origin` ("scheme://host[:port]") followed by "/", "?", "#" or its end.
bool url_has_origin(std::string_view url, std::string_view origin);

bool is_loopback_host(std::string_view host);

// Percent-encoding of a form value or query component (RFC 3986 unreserved kept).
std::string url_encode(std::string_view text);

}  // namespace quarn
