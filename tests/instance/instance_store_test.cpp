#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "instance/instance.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using quarn::test::run_task;
using quarn::test::TempDir;

namespace {

std::string golden(const char* name) {
  return *read_file(std::filesystem::path(QUARN_SOURCE_DIR) / "tests/instance/golden" / name);
}

TEST(InstanceStore, SavesExactlyTheGoldenFile) {
  TempDir dir;
  auto store = parse_instance_store(golden("instances.json"));
  ASSERT_TRUE(store) << store.error();
  ASSERT_TRUE(run_task(save_instances(dir.path(), *store)));
  EXPECT_EQ(*read_file(dir / "instances.json"), golden("instances.json"));

  ASSERT_TRUE(run_task(save_instances(dir.path(), InstanceStore{})));
  EXPECT_EQ(*read_file(dir / "instances.json"), golden("empty.json"));
}

TEST(InstanceStore, ReadingFillsDefaultsIgnoresUnknownKeysAndNormalisesTimes) {
  auto store = parse_instance_store(R"({"instances":[{"id":"a","name":"n","version_id":"1.8.9","loader":"vanilla",
    "min_ram_mb":1,"max_ram_mb":2,"created_at":"2024-05-01T12:00:00+02:00","extra":{"x":[1]}}],"other":true})");
  ASSERT_TRUE(store) << store.error();
  const auto& i = store->instances.at(0);
  EXPECT_FALSE(i.last_played);
  EXPECT_FALSE(i.modpack);
  EXPECT_FALSE(i.pvp_boost_enabled);
  EXPECT_FALSE(i.pvp_settings_enabled);
  auto out = to_compact(instance_to_json(i));
  EXPECT_EQ(out, R"({"id":"a","name":"n","version_id":"1.8.9","loader":"vanilla","min_ram_mb":1,"max_ram_mb":2,)"
                 R"("created_at":"2024-05-01T10:00:00Z","last_played":null,"modpack":null,"pvp_boost_enabled":false,)"
                 R"("pvp_settings_enabled":false})");
}

TEST(InstanceStore, AnyBreachMakesTheWholeDocumentUnreadable) {
  const std::string good =
      R"("id":"a","name":"n","version_id":"v","min_ram_mb":1,"max_ram_mb":2,"created_at":"2024-05-01T12:00:00Z")";
  const std::string bad_records[] = {
      R"({"id":"a","name":"n","version_id":"v","loader":"vanilla","min_ram_mb":1,"max_ram_mb":2})",  // no created_at
      "{" + good + R"(,"loader":"Fabric"})",
      "{" + good + R"(,"loader":"vanilla","min_ram_mb":1})",  // key twice
      R"({"id":"a","name":"n","version_id":"v","loader":"vanilla","min_ram_mb":-1,"max_ram_mb":2,"created_at":"2024-05-01T12:00:00Z"})",
      R"({"id":"a","name":"n","version_id":"v","loader":"vanilla","min_ram_mb":1.5,"max_ram_mb":2,"created_at":"2024-05-01T12:00:00Z"})",
      "{" + good + R"(,"loader":"vanilla","pvp_boost_enabled":null})",
      "{" + good + R"(,"loader":"vanilla","name":null})",
  };
  for (const auto& rec : bad_records) EXPECT_FALSE(parse_instance_store(R"({"instances":[)" + rec + "]}")) << rec;
  EXPECT_FALSE(parse_instance_store(R"({"other":[]})"));
  EXPECT_FALSE(parse_instance_store("\xEF\xBB\xBF{\"instances\":[]}"));
}

TEST(InstanceStore, CreateFindRemove) {
  InstanceStore s;
  auto a = s.create("", "1.21.4", 4096, 1024);  // stored as given, unchecked
  auto b = s.create("B", "1.20.1", 1, 2);
  static const std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(std::regex_match(a.id, v4)) << a.id;
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.loader, Loader::Vanilla);
  EXPECT_EQ(a.min_ram_mb, 4096u);
  EXPECT_EQ(find_instance(s, b.id)->name, "B");
  s.instances.push_back(s.instances[1]);  // a hand-edited file may repeat an id
  s.remove("nope");
  EXPECT_EQ(s.instances.size(), 3u);
  s.remove(b.id);
  ASSERT_EQ(s.instances.size(), 1u);
  EXPECT_EQ(s.instances[0].id, a.id);
}

TEST(InstanceStore, ANameOfOnlyBlankOrInvisibleCharactersIsRefused) {
  // White space, zero-width space and joiners, the byte-order mark, soft hyphen, word joiner, a
  // variation selector, direction marks, a Hangul filler, a tag character, and mixes of them.
  for (const char* blank : {"", " \t", "\u3000", "\u200b", "\ufeff", "\u200c\u200d", "\u00ad\u2060", "\ufe0f",
                            "\u200e\u202e", "\u3164", "\U000E0041", " \u200b\u00a0\ufeff "}) {
    auto r = check_instance_name(blank);
    ASSERT_FALSE(r) << blank;
    EXPECT_EQ(display_app_error(r.error()), "instance name is empty or blank") << blank;
  }
  // One visible character is enough, invisible ones around it are kept; a byte that is no
  // character is not blank either.
  for (const char* shown : {"\u200bA\ufeff", "\ufeff\u00c4", "\xff", "\u200b\xe2\x80"})
    EXPECT_TRUE(check_instance_name(shown)) << shown;
}

TEST(InstanceStore, DuplicateNames) {
  struct Case {
    std::string source;
    std::vector<std::string> others;
    std::string copy;
  };
  const Case cases[] = {
      {"Survival", {}, "Survival (1)"},
      {"Survival (1)", {}, "Survival (2)"},
      {"Survival (0)", {}, "Survival (1)"},
      {"Survival (007)", {}, "Survival (1)"},
      {"Survival (2)  \t", {}, "Survival (1)"},
      {"Survival ()", {}, "Survival () (1)"},
      {"Survival (x)", {}, "Survival (x) (1)"},
      {"Survival(3)", {}, "Survival(3) (1)"},
      {"Survival (1) (2)", {}, "Survival (1) (1)"},
      {"Survival (1 (2)", {}, "Survival (1 (1)"},
      {"Survival  (4)", {}, "Survival  (1)"},
      {" (5)", {}, " (1)"},
      {"", {}, " (1)"},
      {" \u3000", {}, " (1)"},
      {"Survival", {"Survival (1)", "Survival (2)"}, "Survival (3)"},
      {"Survival (2)", {"Survival", "Survival (1)"}, "Survival (3)"},
  };
  for (const auto& c : cases) {
    InstanceStore s;
    auto src = s.create(c.source, "1.21.4", 1, 2);
    for (const auto& o : c.others) s.create(o, "1.21.4", 1, 2);
    auto copy = s.duplicate(src.id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, c.copy) << "source: [" << c.source << "]";
  }
}

TEST(InstanceStore, DuplicateCopiesEverythingButIdentityAndPlayTime) {
  InstanceStore s;
  auto& src = s.create("Pack", "1.20.1", 2048, 6144);
  src.loader = Loader::Forge;
  src.pvp_boost_enabled = true;
  src.last_played = now_utc();
  src.modpack = ModpackRef{"p", "v", "1.0", "Pack", "https://x/icon.png"};
  auto source = src;
  auto copy = s.duplicate(source.id);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->id, source.id);
  EXPECT_EQ(copy->loader, Loader::Forge);
  EXPECT_EQ(copy->max_ram_mb, 6144u);
  EXPECT_EQ(copy->modpack, source.modpack);
  EXPECT_TRUE(copy->pvp_boost_enabled);
  EXPECT_FALSE(copy->last_played);
  EXPECT_FALSE(s.duplicate("unknown"));
  EXPECT_EQ(s.instances.size(), 2u);
}

}  // namespace
