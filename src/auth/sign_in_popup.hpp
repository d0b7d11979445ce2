#pragma once
// The sign-in through a pop-up window: the window shows Microsoft's sign-in pages, its
// navigation hook catches the desktop redirect before it loads, and the code in it becomes a
// stored account. The outcome reaches the page as "auth:success" (the account without tokens),
// "auth:error" (a text) or, when the player closes the pop-up, "auth:cancel", never as a command
// reply.
//
// The authorize address carries a random state that the pending sign-in keeps; a redirect must
// bring the same state back. A pop-up that the player closes ends the pending sign-in.

#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"

namespace quarn {

inline constexpr std::string_view kSignInWindowLabel = "auth-popup";
inline constexpr std::string_view kSignInWindowTitle = "Microsoft Anmelden";
inline constexpr int kSignInWindowWidth = 500;
inline constexpr int kSignInWindowHeight = 720;

// The authorize address: client id, response type "code", the desktop redirect address, the
// scope, "prompt=select_account" and the state.
std::string build_authorize_url(std::string_view state);

// What the hook takes from the desktop redirect's query (first pair of each name; "error" is
// the first "error" or "error_description" pair).
struct RedirectData {
  std::optional<std::string> code;
  std::optional<std::string> error;
  std::optional<std::string> state;
};

// The redirect's data when `url` is the desktop redirect address (its scheme, host and path, as
// parsed, not a text prefix); none for every other address.
std::optional<RedirectData> match_desktop_redirect(std::string_view url);

// What the pop-up may load besides the redirect: https pages, and loopback origins that
// launcher-config.json puts in place of a service.
bool sign_in_page_allowed(std::string_view url, const HttpClient& http);

// A sign-in page that could not be loaded (the service unreachable), reported as every failed
// request to an outside service is; the address goes without its query and fragment, which carry
// the sign-in's state.
AppError sign_in_page_failed(std::string_view url, std::string_view reason, Cause cause);

// `url` as the launcher asked for it: when it lies at `resolved`'s origin (the address an origin
// override of launcher-config.json put in place of `asked`), at `asked`'s origin instead, so that
// a failure names the service and not the loopback stand-in.
std::string address_as_asked(std::string_view url, std::string_view resolved, std::string_view asked);

// The failure of a redirect that brings no account: the service's "access_denied" (the player
// declined the consent screen) is a declined sign-in; the rest, a failed one.
AppError sign_in_redirect_failed(std::string text);

}  // namespace quarn
