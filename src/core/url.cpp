#include "core/url.hpp"

#include <algorithm>
#include <cctype>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/text_case.hpp"

namespace quarn {

namespace {

struct CurlUrl {
  CURLU* h = curl_url();
  CurlUrl() = default;
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;
  ~CurlUrl() { curl_url_cleanup(h); }

  bool set(std::string_view url) {
    if (!h || url.find('\0') != std::string_view::npos) return false;
    return curl_url_set(h, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  }
  std::optional<std::string> get(CURLUPart what, unsigned flags = 0) const {
    char* part = nullptr;
    if (curl_url_get(h, what, &part, flags) != CURLUE_OK || !part) return std::nullopt;
    std::string out(part);
    curl_free(part);
    return out;
  }
};

std::optional<UrlOrigin> origin_of(const CurlUrl& u) {
  if (u.get(CURLUPART_USER) || u.get(CURLUPART_PASSWORD)) return std::nullopt;  // no credentials in URLs
  auto scheme = u.get(CURLUPART_SCHEME);
  auto host = u.get(CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
  UrlOrigin o{ascii_lower(*scheme), ascii_lower(*host), 0};
  if (auto port = u.get(CURLUPART_PORT, CURLU_DEFAULT_PORT)) o.port = std::atoi(port->c_str());
  return o;
}

}  // namespace

std::optional<UrlOrigin> url_origin(std::string_view url) {
  CurlUrl u;
  if (!u.set(url)) return std::nullopt;
  return origin_of(u);
}

bool same_origin(std::string_view a, std::string_view b) {
  auto oa = url_origin(a);
  auto ob = url_origin(b);
  return oa && ob && *oa == *ob;
}

namespace {

bool is_lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The common shape, read without libcurl (whose parse is most of a small download's own work):
// "https://" or "http://", a host name of lower-case labels whose last one starts with a letter
// (so never an address libcurl would write differently), no port, no user, then a path of plain
// characters without "." or ".." segments, no query, no fragment. For these libcurl's reading is
// the text itself; anything else goes to libcurl.
std::optional<SplitUrl> split_plain(std::string_view url) {
  if (url.size() > 8192) return std::nullopt;
  std::string_view scheme = url.starts_with("https://") ? "https" : url.starts_with("http://") ? "http" : "";
  if (scheme.empty()) return std::nullopt;
  auto rest = url.substr(scheme.size() + 3);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto host = rest.substr(0, slash);
  auto path = rest.substr(slash);
  std::size_t label = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (i == label) return std::nullopt;  // an empty label (or no host at all)
      if (i == host.size() && !is_lower_alpha(host[label])) return std::nullopt;
      label = i + 1;
    } else if (!is_lower_alpha(host[i]) && !is_digit(host[i]) && host[i] != '-') {
      return std::nullopt;
    }
  }
  std::size_t segment = 0;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      auto name = path.substr(segment + 1, i - segment - 1);
      if (name == "." || name == "..") return std::nullopt;
      segment = i;
      continue;
    }
    char c = path[i];
    if (!is_lower_alpha(c) && !(c >= 'A' && c <= 'Z') && !is_digit(c) && c != '-' && c != '.' && c != '_' && c != '~')
      return std::nullopt;
  }
  return SplitUrl{{std::string(scheme), std::string(host), scheme == "https" ? 443 : 80}, std::string(path)};
}

}  // namespace

std::optional<SplitUrl> split_url(std::string_view url) {
  if (auto plain = split_plain(url)) return plain;
  CurlUrl u;
  if (!u.set(url)) return std::nullopt;
  auto origin = origin_of(u);
  if (!origin) return std::nullopt;
  SplitUrl out{std::move(*origin), u.get(CURLUPART_PATH).value_or("/")};
  if (auto query = u.get(CURLUPART_QUERY)) out.tail += "?" + *query;
  if (auto fragment = u.get(CURLUPART_FRAGMENT)) out.tail += "#" + *fragment;
  return out;
}

std::optional<UrlParts> parse_url(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  UrlParts p;
  p.scheme = std::string(url.substr(0, sep));
  p.scheme = ascii_lower(p.scheme);
  auto rest = url.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  p.rest = end == std::string_view::npos ? "" : std::string(rest.substr(end));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no credentials in URLs
  std::string_view host = authority;
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      authority = after;
    } else {
      authority = {};
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    authority = authority.substr(colon);
  } else {
    authority = {};
  }
  if (!authority.empty()) {
    int port = 0;
    auto digits = authority.substr(1);
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port > 65535) return std::nullopt;
    p.port = port;
  }
  if (host.empty()) return std::nullopt;
  p.host = ascii_lower(host);
  return p;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::string url_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> percent_decode(std::string_view text, PercentDecoding mode) {
  const bool form = mode == PercentDecoding::Form;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && form) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else if (c == '%' && !form) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quarn
