// Which addresses stay in the app, and which ones the opener and the link interception hand on.

#include <gtest/gtest.h>

#include "shell/url_rules.hpp"

namespace quarn::shell {
namespace {

TEST(UrlRules, AppOrigin) {
  EXPECT_EQ(app_url("index.html"), "quarn://app/index.html");
  EXPECT_EQ(app_url("/index.html"), "quarn://app/index.html");
  EXPECT_TRUE(is_app_url("quarn://app/index.html"));
  EXPECT_TRUE(is_app_url("quarn://app"));
  EXPECT_TRUE(is_app_url("quarn://app/?x#y"));
  EXPECT_FALSE(is_app_url("quarn://app.evil.example/index.html"));
  EXPECT_FALSE(is_app_url("quarn://apps/index.html"));
  EXPECT_FALSE(is_app_url("quarn://app:8080/index.html"));
  EXPECT_FALSE(is_app_url("quarn://user@app/index.html"));
  EXPECT_FALSE(is_app_url("https://app/index.html"));
  EXPECT_FALSE(is_app_url("about:blank"));
}

TEST(UrlRules, OnlyTheFourSchemesOpenExternally) {
  for (const char* ok : {"https://example.org/", "http://example.org/a?b", "mailto:a@b.example", "tel:+49301234"})
    EXPECT_TRUE(may_open_externally(ok)) << ok;
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", "HTTPS://example.org/", "data:text/html,x",
        "quarn://app/index.html", "smb://host/share", "", "https://example.org/\nsecond", " https://example.org/"})
    EXPECT_FALSE(may_open_externally(refused)) << refused;
}

TEST(UrlRules, LinkInterception) {
  const std::string url = "https://example.org/";
  NavigationClick blank{.link_clicked = true, .button = 1, .new_window = true};
  EXPECT_TRUE(goes_to_system_browser(blank, url));
  EXPECT_FALSE(goes_to_system_browser(blank, "file:///etc/passwd"));

  NavigationClick plain{.link_clicked = true, .button = 1};
  EXPECT_FALSE(goes_to_system_browser(plain, url));
  auto ctrl = plain;
  ctrl.ctrl = true;
  EXPECT_TRUE(goes_to_system_browser(ctrl, url));
  auto shift = plain;
  shift.shift = true;
  EXPECT_TRUE(goes_to_system_browser(shift, url));

  auto meta = blank;
  meta.meta = true;
  EXPECT_FALSE(goes_to_system_browser(meta, url));
  auto alt = blank;
  alt.alt = true;
  EXPECT_FALSE(goes_to_system_browser(alt, url));
  auto middle = blank;
  middle.button = 2;
  EXPECT_FALSE(goes_to_system_browser(middle, url));
  auto scripted = blank;
  scripted.link_clicked = false;
  EXPECT_FALSE(goes_to_system_browser(scripted, url));
}

}  // namespace
}  // namespace quarn::shell
