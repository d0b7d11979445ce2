#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "settings/settings.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using quarn::test::run_task;
using quarn::test::TempDir;

TEST(Settings, SavesExactlyTheGoldenFile) {
  TempDir dir;
  AppSettings s{2048, 8192, R"(C:\Program Files\Java\bin\javaw.exe)", GcKind::Zgc, true, false};
  ASSERT_TRUE(run_task(save_settings_file(dir.path(), s)));
  auto expected = read_file(std::filesystem::path(QUARN_SOURCE_DIR) / "tests/settings/golden/settings.json");
  EXPECT_EQ(*read_file(dir / "settings.json"), *expected);
  auto back = parse_app_settings(*expected);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

TEST(Settings, ReadingRules) {
  struct Case {
    const char* text;
    std::optional<AppSettings> expected;
    const char* error;
  };
  const Case cases[] = {
      {R"({"default_min_ram_mb":1,"default_max_ram_mb":2})", AppSettings{1, 2, std::nullopt, GcKind::G1, false, false},
       ""},
      {R"({"default_min_ram_mb":1,"default_max_ram_mb":2,"java_path":null,"gc":"parallel","x":{}})",
       AppSettings{1, 2, std::nullopt, GcKind::Parallel, false, false}, ""},
      {R"({"default_min_ram_mb":1})", std::nullopt, "missing field `default_max_ram_mb`"},
      {R"({"default_min_ram_mb":1,"default_max_ram_mb":2,"gc":"ZGC"})", std::nullopt,
       "unknown variant `ZGC`, expected one of `g1`, `zgc`, `parallel`"},
      {R"({"default_min_ram_mb":1,"default_max_ram_mb":2,"gc":null})", std::nullopt,
       "invalid type: null, expected one of `g1`, `zgc`, `parallel`"},
      {R"({"default_min_ram_mb":1,"default_max_ram_mb":2,"fast_start":null})", std::nullopt,
       "invalid type: null, expected a boolean"},
      {R"({"default_min_ram_mb":1,"default_max_ram_mb":2,"default_max_ram_mb":3})", std::nullopt,
       "duplicate field `default_max_ram_mb`"},
  };
  for (const auto& c : cases) {
    auto r = parse_app_settings(c.text);
    if (c.expected) {
      ASSERT_TRUE(r) << c.text << ": " << r.error();
      EXPECT_EQ(*r, *c.expected);
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}
