#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "support/command_harness.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
namespace fs = std::filesystem;

namespace {

TEST(SettingsCommands, SaveReplacesTheWholeRecordUnchecked) {
  CommandHarness h;
  EXPECT_EQ(
      h.call("get_settings").json,
      R"({"default_min_ram_mb":1024,"default_max_ram_mb":4096,"java_path":null,"gc":"g1","dorvo_flags":false,"fast_start":false})");
  auto saved =
      h.call("save_settings", R"({"settings":{"fast_start":true,"default_min_ram_mb":8192,"default_max_ram_mb":1024,)"
                              R"("java_path":"","gc":"zgc","unknown":{"x":1}}})");
  EXPECT_EQ(saved, (CommandReply{true, "null"}));
  EXPECT_EQ(
      h.call("get_settings").json,
      R"({"default_min_ram_mb":8192,"default_max_ram_mb":1024,"java_path":"","gc":"zgc","dorvo_flags":false,"fast_start":true})");
  EXPECT_EQ(read_file(h.root() / "settings.json").value(),
            "{\n  \"default_min_ram_mb\": 8192,\n  \"default_max_ram_mb\": 1024,\n  \"java_path\": \"\",\n"
            "  \"gc\": \"zgc\",\n  \"dorvo_flags\": false,\n  \"fast_start\": true\n}");
}

// The settings page names the folder in use, not a fixed guess of it.
TEST(SettingsCommands, TheDataFolderIsTheRootInUse) {
  CommandHarness h;
  EXPECT_EQ(h.ok("get_data_folder"), Json(path_to_utf8(h.root())));
}

TEST(SettingsCommands, MissingDefaultedKeysTakeTheirDefaultsAndARefusalChangesNothing) {
  CommandHarness h;
  h.ok("save_settings",
       R"({"settings":{"default_min_ram_mb":1,"default_max_ram_mb":2,"gc":"parallel","dorvo_flags":true}})");
  h.ok("save_settings", R"({"settings":{"default_min_ram_mb":3,"default_max_ram_mb":4}})");
  auto s = h.ok("get_settings");
  EXPECT_EQ(s["gc"], "g1");
  EXPECT_EQ(s["dorvo_flags"], false);
  EXPECT_EQ(s["fast_start"], false);
  auto before = read_file(h.root() / "settings.json").value();
  EXPECT_EQ(h.error("save_settings", R"({"settings":{"default_min_ram_mb":5}})"),
            "invalid args `settings` for command `save_settings`: missing field `default_max_ram_mb`");
  EXPECT_EQ(h.ok("get_settings")["default_min_ram_mb"], 3);
  EXPECT_EQ(read_file(h.root() / "settings.json").value(), before);
}

// What the page shows after a failed save and what the next launch uses is what settings.json holds.
TEST(SettingsCommands, FailedWriteLeavesTheStoredValuesInForce) {
  CommandHarness h;
  fs::create_directory(h.root() / "settings.json");
  auto err = h.error("save_settings", R"({"settings":{"default_min_ram_mb":2048,"default_max_ram_mb":8192}})");
  EXPECT_EQ(err.substr(0, 4), "io: ") << err;
  EXPECT_EQ(h.ok("get_settings")["default_max_ram_mb"], 4096);
  // The tuning switches change the settings the same way.
  EXPECT_EQ(h.error("tuning_set_fast_start", R"({"enabled":true})").substr(0, 4), "io: ");
  EXPECT_EQ(h.error("tuning_set_dorvo_flags", R"({"enabled":true})").substr(0, 4), "io: ");
  EXPECT_EQ(h.ok("get_settings")["fast_start"], false);
  EXPECT_EQ(h.ok("get_settings")["dorvo_flags"], false);
  fs::remove(h.root() / "settings.json");
  h.ok("save_settings", R"({"settings":{"default_min_ram_mb":2048,"default_max_ram_mb":8192}})");
  EXPECT_EQ(h.ok("get_settings")["default_max_ram_mb"], 8192);
}

}  // namespace
