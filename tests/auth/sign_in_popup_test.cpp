// The pop-up sign-in's addresses: the authorize address it opens and the redirect its hook catches.

#include <gtest/gtest.h>

#include "auth/sign_in_popup.hpp"

namespace quarn {
namespace {

TEST(SignInPopup, AuthorizeAddress) {
  EXPECT_EQ(build_authorize_url("a1b2"),
            "https://login.live.com/oauth20_authorize.srf?client_id=00000000402b5328&response_type=code"
            "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
            "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL&prompt=select_account&state=a1b2");
}

TEST(SignInPopup, RedirectIsMatchedOnSchemeHostAndPath) {
  for (const char* other : {
           "https://login.live.com/oauth20_authorize.srf?code=x",
           "https://login.live.com/oauth20_desktop.srf.evil.example/?code=x",
           "https://login.live.com/oauth20_desktop.srfx?code=x",
           "https://login.live.com.evil.example/oauth20_desktop.srf?code=x",
           "http://login.live.com/oauth20_desktop.srf?code=x",
           "https://login.live.com:8443/oauth20_desktop.srf?code=x",
           "https://evil.example/?next=https://login.live.com/oauth20_desktop.srf?code=x",
           "https://user@login.live.com/oauth20_desktop.srf?code=x",
           "about:blank",
       })
    EXPECT_FALSE(match_desktop_redirect(other)) << other;
  EXPECT_TRUE(match_desktop_redirect("https://LOGIN.live.com/oauth20_desktop.srf?code=x"));
  EXPECT_TRUE(match_desktop_redirect("https://login.live.com:443/oauth20_desktop.srf#frag"));
}

TEST(SignInPopup, RedirectQuery) {
  auto r =
      match_desktop_redirect("https://login.live.com/oauth20_desktop.srf?code=M.a%2Bb+c&state=s1&code=second&lc=1031");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, "M.a+b c");
  EXPECT_EQ(r->state, "s1");
  EXPECT_FALSE(r->error);

  auto both = match_desktop_redirect(
      "https://login.live.com/oauth20_desktop.srf?error=access_denied&error_description=The+user+declined&code=c");
  EXPECT_EQ(both->error, "access_denied");
  EXPECT_EQ(both->code, "c");
  auto swapped = match_desktop_redirect(
      "https://login.live.com/oauth20_desktop.srf?error_description=The+user+declined&error=access_denied");
  EXPECT_EQ(swapped->error, "The user declined");

  auto bare = match_desktop_redirect("https://login.live.com/oauth20_desktop.srf");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->code);
  EXPECT_FALSE(bare->error);
  EXPECT_FALSE(bare->state);
}

TEST(SignInPopup, PopUpLoadsHttpsPagesAndLoopbackStandInsOnly) {
  HttpClientConfig config;
  config.origin_overrides["https://login.live.com"] = "http://127.0.0.1:5555";
  auto http = HttpClient::create(config);
  ASSERT_TRUE(http);
  for (const char* ok : {"https://login.live.com/oauth20_authorize.srf?x=1", "https://account.live.com/help",
                         "http://127.0.0.1:5555/oauth20_authorize.srf", "about:blank"})
    EXPECT_TRUE(sign_in_page_allowed(ok, **http)) << ok;
  for (const char* refused :
       {"http://example.org/", "http://127.0.0.1:6666/", "http://login.live.com/", "file:///etc/passwd",
        "quarn://app/index.html", "javascript:alert(1)", "data:text/html,x"})
    EXPECT_FALSE(sign_in_page_allowed(refused, **http)) << refused;
}

// An unreachable sign-in page reads as every failed request does; the sign-in's state stays out.
TEST(SignInPopup, AnUnloadablePageIsAnHttpFailureWithoutItsQuery) {
  struct Case {
    const char* url;
    const char* reason;
    const char* text;
  };
  for (const Case& c : {
           Case{
               "https://login.live.com/oauth20_authorize.srf?client_id=x&state=abc",
               "Could not connect: Connection refused",
               "http: error sending request for url (https://login.live.com/oauth20_authorize.srf): Could not connect: "
               "Connection refused"},
           Case{"https://login.live.com/ppsecure/post.srf#state=abc", "",
                "http: error sending request for url (https://login.live.com/ppsecure/post.srf): the page could not be "
                "loaded"},
       })
    EXPECT_EQ(display_app_error(sign_in_page_failed(c.url, c.reason, Cause::ConnectionRefused)), c.text) << c.url;
  // Beside the text, the cause with the service's host and the page's path, for the page.
  EXPECT_EQ(failure_to_json(
                sign_in_page_failed("https://login.live.com/oauth20_authorize.srf?state=abc", "x", Cause::HostUnknown)),
            (nlohmann::ordered_json{
                {"kind", "host_unknown"}, {"host", "login.live.com"}, {"path", "/oauth20_authorize.srf"}}));
}

// Behind an origin override a failed page names the service it stands in for; other addresses stay.
TEST(SignInPopup, AFailedPageIsNamedAsAskedFor) {
  const std::string asked = "https://login.live.com/oauth20_authorize.srf?state=abc";
  const std::string resolved = "http://127.0.0.1:5555/oauth20_authorize.srf?state=abc";
  EXPECT_EQ(address_as_asked("http://127.0.0.1:5555/ppsecure/post.srf", resolved, asked),
            "https://login.live.com/ppsecure/post.srf");
  EXPECT_EQ(address_as_asked("http://127.0.0.1:6666/x", resolved, asked), "http://127.0.0.1:6666/x");
  EXPECT_EQ(address_as_asked("https://account.live.com/help", resolved, asked), "https://account.live.com/help");
  EXPECT_EQ(address_as_asked(asked, asked, asked), asked);
}

// The redirect's own failures keep their text and carry a cause: a declined consent is declined.
TEST(SignInPopup, RedirectFailuresCarryTheirCause) {
  for (const auto& [text, cause] : {std::pair<std::string, std::string>{"access_denied", "sign_in_declined"},
                                    {"state mismatch in sign-in redirect", "sign_in_failed"},
                                    {"no code in redirect", "sign_in_failed"},
                                    {"server_error", "sign_in_failed"}}) {
    AppError e = sign_in_redirect_failed(text);
    EXPECT_EQ(display_app_error(e), text);
    EXPECT_EQ(failure_to_json(e)["kind"], cause) << text;
  }
}

}  // namespace
}  // namespace quarn
