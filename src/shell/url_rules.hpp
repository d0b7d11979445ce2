#pragma once
// Which addresses the windows may show and which ones go to the system's default handler.

#include <string>
#include <string_view>

namespace quarn::shell {

// The page files are served under their own scheme so that the page has a stable, secure
// origin of its own (local storage, CORS) that no web site can share.
inline constexpr std::string_view kAppScheme = "quarn";
inline constexpr std::string_view kAppHost = "app";

// "quarn://app/<path>" for a page file path ("index.html" or "/index.html").
std::string app_url(std::string_view page_path);

// True for an address on the app's own origin (scheme, host, no port, no user part).
bool is_app_url(std::string_view url);

// The addresses that the URL opener and the link interception hand to the system: those that
// begin with "mailto:", "tel:", "http://" or "https://" (exactly, as the grant's patterns say)
// and hold no control character.
bool may_open_externally(std::string_view url);

// A navigation as the web view reports it, reduced to what the link rule looks at.
struct NavigationClick {
  bool link_clicked = false;  // the navigation comes from a click on a link
  unsigned button = 0;        // 1 = primary
  bool ctrl = false, shift = false, meta = false, alt = false;
  bool new_window = false;  // the link asks for a new window (target "_blank")
};

// The link interception: a primary click with neither Meta nor Alt, on a link that opens a new
// window or is clicked with Ctrl or Shift, whose address may be opened externally.
bool goes_to_system_browser(const NavigationClick& click, std::string_view url);

}  // namespace quarn::shell
