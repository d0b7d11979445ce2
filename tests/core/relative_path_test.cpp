#include <gtest/gtest.h>

#include "core/relative_path.hpp"

using namespace quarn;
namespace fs = std::filesystem;

namespace {
const NameRules kPosix{};
const NameRules kWindows = NameRules::windows();
}  // namespace

TEST(RelativePath, KeepsNamesThatStayBelowTheirFolder) {
  struct Case {
    std::string text;
    fs::path want;
  };
  const Case cases[] = {
      {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", fs::path("org") / "lwjgl" / "lwjgl" / "3.3.3" / "lwjgl-3.3.3.jar"},
      {"mods/a.jar", fs::path("mods") / "a.jar"},
      {"config\\b.toml", fs::path("config") / "b.toml"},
      {"a//b", fs::path("a") / "b"},
      {"a/./b", fs::path("a") / "b"},
      {"a/b/", fs::path("a") / "b"},
      {"a..b/c...", fs::path("a..b") / "c..."},
      {".hidden/x", fs::path(".hidden") / "x"},
      {"aux.txt", fs::path("aux.txt")},  // only a device on Windows
      {"gr\xc3\xbc\xc3\x9f"
       "e.txt",
       fs::path(u8"grüße.txt")},
  };
  for (const auto& c : cases) {
    auto r = check_relative_path(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(relative_path_parts(c.text, kPosix), c.want) << c.text;
  }
}

// Also the characters Windows keeps out of names (< > " | ? *), on every system.
TEST(RelativePath, RefusesEveryWayOutWithTheTextAsGiven) {
  const std::string bad[] = {"",
                             "/etc/passwd",
                             "\\a",
                             "\\\\server\\share",
                             "\\\\?\\C:\\x",
                             "..",
                             "../a",
                             "a/../b",
                             "a/..",
                             "a\\..\\..\\b",
                             "C:/a",
                             "C:a",
                             "C:\\Windows",
                             "file.txt:stream",
                             "./a",
                             ".",
                             "./",
                             "//",
                             std::string("a\0b", 3),
                             "a\nb",
                             "a\x1f"
                             "b",
                             "a\x7f",
                             "mods/a<b.jar",
                             "mods/a>b.jar",
                             "config/\"quoted\".toml",
                             "a|b",
                             "what?.txt",
                             "mods/*.jar"};
  for (const auto& text : bad) {
    EXPECT_FALSE(relative_path_parts(text, kPosix)) << text;
    EXPECT_FALSE(relative_path_parts(text, kWindows)) << text;
    auto r = check_relative_path(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().kind, ErrorKind::Other);
    EXPECT_EQ(display_app_error(r.error()), "unsafe path: " + text);
  }
  EXPECT_EQ(display_app_error(check_relative_path("../x", "library path").error()),
            "unsafe path in library path: ../x");
}

TEST(RelativePath, WindowsRulesRefuseDeviceNamesAndTrailingDotsOrSpaces) {
  const std::string refused[] = {"CON", "con.txt", "a/Nul", "aux.tar.gz", "COM1", "lpt9.log", "prn ", "a./b", "a/b.",
                                 "dir /x", "x/...", "nul .txt", "conin$", "CONOUT$.log",
                                 // superscript one, two and three name the same devices
                                 "COM\u00b9", "com\u00b2.txt", "a/LPT\u00b3", "Lpt\u00b9 .zip"};
  for (const auto& text : refused) {
    EXPECT_FALSE(relative_path_parts(text, kWindows)) << text;
    EXPECT_TRUE(relative_path_parts(text, kPosix)) << text;
  }
  const std::string kept[] = {"CONFIG/a",        "com10.txt",  "COM0",       "lpt",
                              "console.log",     "a.b/c",      "COM\u2074",  "LPT\u2081",
                              "COM\u00b9\u00b9", "xCOM\u00b9", "COM\u00b2x", "\u00b9COM.txt"};
  for (const auto& text : kept) EXPECT_TRUE(relative_path_parts(text, kWindows)) << text;
}

TEST(RelativePath, JoinBelowStaysInsideItsFolder) {
  fs::path base = fs::path("/data") / "instances" / "x";
  EXPECT_EQ(join_below(base, "mods/a.jar"), base / "mods" / "a.jar");
  EXPECT_EQ(join_below(fs::path("/data/instances/x/"), "a\\b"), base / "a" / "b");
  EXPECT_EQ(display_app_error(join_below(base, "../y").error()), "unsafe path: ../y");
  EXPECT_FALSE(join_below(base, "/etc/passwd"));
}
