#include "shell/url_rules.hpp"

#include <array>

#include "core/url.hpp"

namespace quarn::shell {

std::string app_url(std::string_view page_path) {
  while (!page_path.empty() && page_path.front() == '/') page_path.remove_prefix(1);
  std::string url(kAppScheme);
  url += "://";
  url += kAppHost;
  url += '/';
  url += page_path;
  return url;
}

bool is_app_url(std::string_view url) {
  auto parts = parse_url(url);
  if (!parts || parts->scheme != kAppScheme || parts->host != kAppHost || parts->port) return false;
  // The host must be written as it is: parse_url lowers case, the origin check must not.
  auto after_scheme = url.substr(kAppScheme.size() + 3);
  return after_scheme.starts_with(kAppHost) &&
         (after_scheme.size() == kAppHost.size() || after_scheme[kAppHost.size()] == '/' ||
          after_scheme[kAppHost.size()] == '?' || after_scheme[kAppHost.size()] == '#');
}

bool may_open_externally(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kPrefixes{"mailto:", "tel:", "http://", "https://"};
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  for (auto prefix : kPrefixes)
    if (url.starts_with(prefix)) return true;
  return false;
}

bool goes_to_system_browser(const NavigationClick& click, std::string_view url) {
  if (!click.link_clicked || click.button != 1 || click.meta || click.alt) return false;
  if (!click.new_window && !click.ctrl && !click.shift) return false;
  return may_open_externally(url);
}

}  // namespace quarn::shell
