#pragma once
// Small URL helpers: origins as the transfer will connect, loopback checks, encoding.

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets
  std::optional<int> port;
  std::string rest;  // path, query and fragment, from the first "/", "?" or "#"
};

// A plain split of the text (the window's own addresses); origin decisions use url_origin.
std::optional<UrlParts> parse_url(std::string_view url);

// The origin of a URL as libcurl parses it for the transfer: scheme and host in lower case (an
// IPv6 host without brackets), the port as given or the scheme's default (0 for a scheme libcurl
// does not know). Nothing for a URL libcurl refuses, one without a host, or one that carries
// credentials.
struct UrlOrigin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const UrlOrigin&) const = default;
};
std::optional<UrlOrigin> url_origin(std::string_view url);

// A URL parsed once: its origin (as url_origin) and the rest to put after another origin (the
// path, "/" when there is none, then "?query" and "#fragment" when present).
struct SplitUrl {
  UrlOrigin origin;
  std::string tail;
};
std::optional<SplitUrl> split_url(std::string_view url);

// True when both parse and name the same origin ("https://host" and "https://HOST:443/x" do).
bool same_origin(std::string_view a, std::string_view b);

bool is_loopback_host(std::string_view host);

// Percent-encoding of a form value or query component (RFC 3986 unreserved kept).
std::string url_encode(std::string_view text);

enum class PercentDecoding {
  // A path: a broken escape ("%", "%4", "%zz") refuses the whole text.
  Strict,
  // An application/x-www-form-urlencoded value: "+" is a blank, a broken escape stays as it is.
  Form,
};
// "%XX" becomes its byte. Nothing only when Strict meets a broken escape.
std::optional<std::string> percent_decode(std::string_view text, PercentDecoding mode);

}  // namespace quarn
