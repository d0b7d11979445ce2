// Serving the embedded page files: path rules, content types, and the table the build made.

#include <regex>

#include <gtest/gtest.h>

#include "shell/page_files.hpp"
#include "shell/shell.hpp"
#include "window_support.hpp"

namespace quarn::shell {
namespace {

TEST(PageFiles, RequestPathsAreNormalizedOrRefused) {
  struct Case {
    const char* request;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js?v=3#top", "/assets/app.js"},
      {"/assets/a%20b.css", "/assets/a b.css"},
      {"/../etc/passwd", std::nullopt},
      {"/assets/../index.html", std::nullopt},
      {"/assets/./app.js", std::nullopt},
      {"/assets/%2e%2e/%2e%2e/etc/passwd", std::nullopt},
      {"/assets%2fapp.js", std::nullopt},
      {"/assets\\app.js", std::nullopt},
      {"/assets/%5capp.js", std::nullopt},
      {"/a%00b", std::nullopt},
      {"//etc/passwd", std::nullopt},
      {"/assets//app.js", std::nullopt},
      {"index.html", std::nullopt},
      {"", std::nullopt},
      {"/bad%zz", std::nullopt},
      {"/cut%4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_request_path(c.request), c.path) << c.request;
}

TEST(PageFiles, FindsOnlyTableEntriesAndInflatesThem) {
  test::TestPages pages({{"/index.html", "<p>start</p>"}, {"/assets/app.js", "console.log(1)"}, {"/empty.txt", ""}});
  PageFiles files(pages.files());
  ASSERT_NE(files.find("/"), nullptr);
  EXPECT_EQ(files.find("/")->path, "/index.html");
  EXPECT_EQ(inflate_page_file(*files.find("/assets/app.js?x")).value(), "console.log(1)");
  EXPECT_EQ(inflate_page_file(*files.find("/empty.txt")).value(), "");
  EXPECT_EQ(files.find("/assets/"), nullptr);
  EXPECT_EQ(files.find("/assets/../index.html"), nullptr);
  EXPECT_EQ(files.find("/other.js"), nullptr);

  // A damaged entry is an error, not a short or garbled file.
  std::vector<unsigned char> broken(pages.files()[0].stored.begin(), pages.files()[0].stored.end());
  broken[broken.size() / 2] ^= 0xff;
  EmbeddedFile damaged{"/assets/app.js", broken, pages.files()[0].size};
  EXPECT_FALSE(inflate_page_file(damaged));
}

TEST(PageFiles, ContentTypesFollowTheExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-abc.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-abc.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/logo.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/logo.png"), "image/png");
  EXPECT_EQ(content_type_for("/fonts/inter.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/README"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/assets.v2/file"), "application/octet-stream");
}

// The build step's table: the start page is there, every entry inflates to its recorded size,
// and everything the start page loads from the app is in the table too.
TEST(PageFiles, EmbeddedTableHoldsTheStartPageAndWhatItLoads) {
  auto context = build_app_context();
  PageFiles files(context.page_files);
  const EmbeddedFile* index = files.find("/");
  ASSERT_NE(index, nullptr);
  std::string html;
  for (const auto& f : context.page_files) {
    auto body = inflate_page_file(f);
    ASSERT_TRUE(body) << f.path;
    EXPECT_EQ(body->size(), f.size) << f.path;
    if (&f == index) html = *body;
  }
  EXPECT_NE(html.find("id=\"root\""), std::string::npos);
  std::regex ref(R"((?:src|href)="(/[^"]*)\")");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), ref); it != std::sregex_iterator(); ++it)
    EXPECT_NE(files.find((*it)[1].str()), nullptr) << "the start page loads " << (*it)[1].str();

  ASSERT_FALSE(context.icons.empty());
  EXPECT_EQ(context.icons.front().pixels, 16);
  for (const auto& icon : context.icons) {
    ASSERT_GT(icon.png.size(), 8u);
    EXPECT_EQ(std::string(icon.png.begin() + 1, icon.png.begin() + 4), "PNG") << icon.pixels;
  }
}

TEST(AppContext, MainWindowSettings) {
  auto c = build_app_context();
  EXPECT_EQ(c.main_window.label, "main");
  EXPECT_EQ(c.main_window.url, "index.html");
  EXPECT_EQ(c.main_window.title, "Quarn Launcher");
  EXPECT_EQ(c.main_window.width, 1200);
  EXPECT_EQ(c.main_window.height, 760);
  EXPECT_EQ(c.main_window.min_width, 960);
  EXPECT_EQ(c.main_window.min_height, 600);
  EXPECT_EQ(c.identifier, "app.quarn.launcher");
  EXPECT_EQ(c.package.unit_name, "quarn-launcher");
  EXPECT_NE(c.content_security_policy.find("script-src 'self'"), std::string::npos);
}

}  // namespace
}  // namespace quarn::shell
