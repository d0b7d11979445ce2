#include "auth/sign_in_popup.hpp"

#include "auth/ms/endpoints.hpp"
#include "core/url.hpp"

namespace quarn {

namespace {

std::string form_decode(std::string_view text) { return *percent_decode(text, PercentDecoding::Form); }

}  // namespace

std::string build_authorize_url(std::string_view state) {
  return std::string(ms::kAccountOrigin) + std::string(ms::kAuthorizePath) +
         "?client_id=" + std::string(ms::kClientId) +
         "&response_type=code&redirect_uri=" + url_encode(ms::kDesktopRedirectUri) +
         "&scope=" + url_encode(ms::kScope) + "&prompt=select_account&state=" + url_encode(state);
}

std::optional<RedirectData> match_desktop_redirect(std::string_view url) {
  static const auto expected = parse_url(ms::kDesktopRedirectUri);
  auto parts = parse_url(url);
  if (!parts || !expected || !same_origin(url, ms::kDesktopRedirectUri)) return std::nullopt;
  std::string_view rest = parts->rest;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  auto question = rest.find('?');
  if (rest.substr(0, question) != expected->rest) return std::nullopt;

  RedirectData data;
  if (question == std::string_view::npos) return data;
  std::string_view query = rest.substr(question + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto name = form_decode(pair.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (name == "code" && !data.code)
      data.code = value;
    else if ((name == "error" || name == "error_description") && !data.error)
      data.error = value;
    else if (name == "state" && !data.state)
      data.state = value;
  }
  return data;
}

AppError sign_in_page_failed(std::string_view url, std::string_view reason, Cause cause) {
  auto address = url.substr(0, url.find_first_of("?#"));
  return AppError::request_failed(
      cause, send_error_text(address, reason.empty() ? "the page could not be loaded" : reason), url);
}

std::string address_as_asked(std::string_view url, std::string_view resolved, std::string_view asked) {
  auto at = parse_url(resolved);
  auto was = parse_url(asked);
  auto now = parse_url(url);
  if (!at || !was || !now || now->scheme != at->scheme || now->host != at->host || now->port != at->port)
    return std::string(url);
  auto origin = was->scheme + "://" + was->host + (was->port ? ":" + std::to_string(*was->port) : std::string());
  return origin + now->rest;
}

AppError sign_in_redirect_failed(std::string text) {
  // The service's own code for a refused consent (OAuth 2.0, RFC 6749 section 4.1.2.1).
  const bool declined = text == "access_denied";
  return AppError::other(declined ? Cause::SignInDeclined : Cause::SignInFailed, std::move(text));
}

bool sign_in_page_allowed(std::string_view url, const HttpClient& http) {
  if (url == "about:blank" || url == "about:srcdoc") return true;
  return http.resolve_url(url).has_value();
}

}  // namespace quarn
