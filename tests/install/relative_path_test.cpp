#include <gtest/gtest.h>

#include "core/error.hpp"
#include "versions/install/relative_path.hpp"

using namespace quarn;
namespace fs = std::filesystem;

TEST(RelativePath, KeepsPathsThatStayBelowTheirFolder) {
  EXPECT_EQ(checked_relative_path("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "x"),
            fs::path("org") / "lwjgl" / "lwjgl" / "3.3.3" / "lwjgl-3.3.3.jar");
  EXPECT_EQ(checked_relative_path("a//./b", "x"), fs::path("a") / "b");
  EXPECT_EQ(checked_relative_path("a..b/c...", "x"), fs::path("a..b") / "c...");
}

TEST(RelativePath, RefusesEveryWayOut) {
  const std::string bad[] = {"",      "/etc/passwd", "\\\\server\\share", "..",     "a/../../b", "a/..",
                             "a\\..\\..\\b", "C:\\Windows", "C:evil", "file.txt:stream", std::string("a\0b", 3),
                             ".", "./"};
  for (const auto& text : bad) {
    auto r = checked_relative_path(text, "library path");
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().kind, ErrorKind::Other);
    EXPECT_EQ(display_app_error(r.error()), "unsafe path in library path: " + text);
  }
}

TEST(RelativePath, LinkTargetsAreResolvedFromTheLinksFolder) {
  EXPECT_TRUE(link_target_stays_inside("legal/java.base/LICENSE", "../../LICENSE"));
  EXPECT_TRUE(link_target_stays_inside("lib/libjli.so", "server/libjvm.so"));
  EXPECT_TRUE(link_target_stays_inside("bin/java2", "java"));
  EXPECT_FALSE(link_target_stays_inside("legal/LICENSE", "../../LICENSE"));
  EXPECT_FALSE(link_target_stays_inside("lib/x", "/usr/lib/x"));
  EXPECT_FALSE(link_target_stays_inside("x", ".."));
  EXPECT_FALSE(link_target_stays_inside("lib/x", ".."));  // the runtime folder itself
  EXPECT_FALSE(link_target_stays_inside("lib/x", "C:/x"));
  EXPECT_FALSE(link_target_stays_inside("lib/x", ""));
  // A ".." after a name would be taken after the system follows that name, which may itself be
  // a link; only leading ".." parts are judged from the link's own folder.
  EXPECT_FALSE(link_target_stays_inside("a/q", "b/p/../../x"));
  EXPECT_FALSE(link_target_stays_inside("a/b/c", "../d/../e"));
  EXPECT_TRUE(link_target_stays_inside("a/b/c", "../d/./e"));
}
