#include <sys/stat.h>

#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "support/command_harness.hpp"
#include "tuning/ultra_boost.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) { return read_file(p).value_or("<absent>"); }

void touch(const fs::path& p, std::string_view text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string created_id(CommandHarness& h) {
  return h.ok("create_instance", R"({"name":"PvP","versionId":"1.21.4"})")["id"].get<std::string>();
}

TEST(PvpSettings, OnOnOffRestoresTheFileByteForByteAndRecordsTheFlag) {
  CommandHarness h;
  auto id = created_id(h);
  auto dir = h.root() / "instances" / id;
  std::string own = "fov:0.5\r\nlang:de_de\nmaxFps:30";
  touch(dir / "options.txt", own);
  EXPECT_EQ(h.ok("set_pvp_settings", R"({"instanceId":")" + id + R"(","enable":true})"), true);
  EXPECT_EQ(slurp(dir / "options.txt.quarn-pvp.bak"), own);
  auto forced = slurp(dir / "options.txt");
  EXPECT_TRUE(forced.starts_with("fov:1.0\nlang:de_de\nmaxFps:260\nrenderDistance:5\n")) << forced;
  EXPECT_EQ(h.ok("list_instances")[0]["pvp_settings_enabled"], true);

  touch(dir / "options.txt", "changed while on\n");
  EXPECT_EQ(h.ok("set_pvp_settings", R"({"instanceId":")" + id + R"(","enable":true})"), true);
  EXPECT_EQ(slurp(dir / "options.txt.quarn-pvp.bak"), own) << "the first backup is kept";
  EXPECT_EQ(h.ok("set_pvp_settings", R"({"instanceId":")" + id + R"(","enable":false})"), false);
  EXPECT_EQ(slurp(dir / "options.txt"), own);
  EXPECT_FALSE(fs::exists(dir / "options.txt.quarn-pvp.bak"));
  EXPECT_EQ(h.ok("list_instances")[0]["pvp_settings_enabled"], false);

  // Off again: no backup, nothing touched, still false.
  EXPECT_EQ(h.ok("set_pvp_settings", R"({"instanceId":")" + id + R"(","enable":false})"), false);
  EXPECT_EQ(slurp(dir / "options.txt"), own);
}

TEST(PvpSettings, WithoutAnOptionFileTheBackupIsEmptyAndAnUnknownIdOnlyTouchesFiles) {
  CommandHarness h;
  auto before = slurp(h.root() / "instances.json");
  EXPECT_EQ(h.ok("set_pvp_settings", R"({"instanceId":"00000010-0000-4000-8000-000000000000","enable":true})"), true);
  auto dir = h.root() / "instances" / "00000010-0000-4000-8000-000000000000";
  EXPECT_EQ(slurp(dir / "options.txt.quarn-pvp.bak"), "");
  auto forced = slurp(dir / "options.txt");
  EXPECT_EQ(std::count(forced.begin(), forced.end(), '\n'), 19);
  EXPECT_EQ(h.ok("set_pvp_settings", R"({"instanceId":"00000010-0000-4000-8000-000000000000","enable":false})"), false);
  EXPECT_EQ(slurp(dir / "options.txt"), "");
  EXPECT_EQ(slurp(h.root() / "instances.json"), before);
}

TEST(PvpSettings, AnOptionFileThatIsAPipeIsRefusedAtOnce) {
  CommandHarness h;
  auto dir = h.root() / "instances" / "00000011-0000-4000-8000-000000000000";
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "options.txt").c_str(), 0600), 0);
  // Without a writer the read used to wait for ever.
  auto answered = std::async(std::launch::async, [&] {
    return h.call("set_pvp_settings", R"({"instanceId":"00000011-0000-4000-8000-000000000000","enable":true})");
  });
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(answered.get().json, Json("io: " + (dir / "options.txt").string() + " is not a regular file").dump());
  EXPECT_TRUE(fs::is_fifo(dir / "options.txt"));
}

TEST(PvpBoost, MarkersTable) {
  CommandHarness h;
  auto id = created_id(h);
  auto mods = h.root() / "instances" / id / "mods";
  struct Case {
    const char* file;
    const char* after_disable;  // null: left alone
  };
  const Case cases[] = {
      {"VoiceChat-Fabric-2.5.JAR", "VoiceChat-Fabric-2.5.jar.disabled"},
      {"essential 1.0.jar", "essential 1.0.jar.disabled"},
      {"essentialaddons-1.0.jar", nullptr},
      {"carpet-1.4.jar", "carpet-1.4.jar.disabled"},
      {"waveycapes.zip", nullptr},
      {"sodium-0.6.jar", nullptr},
      {"tiertagger-1.jar.disabled", nullptr},
  };
  for (const auto& c : cases) touch(mods / c.file);
  auto off = h.ok("tuning_set_pvp_boost", R"({"instanceId":")" + id + R"(","enable":true})");
  EXPECT_TRUE(off["enabled"].empty());
  std::vector<std::string> disabled = off["disabled"];
  std::sort(disabled.begin(), disabled.end());
  EXPECT_EQ(disabled, (std::vector<std::string>{"VoiceChat-Fabric-2.5.JAR", "carpet-1.4.jar", "essential 1.0.jar"}));
  for (const auto& c : cases) {
    if (c.after_disable) {
      EXPECT_TRUE(fs::exists(mods / c.after_disable)) << c.file;
      EXPECT_FALSE(fs::exists(mods / c.file)) << c.file;
    } else {
      EXPECT_TRUE(fs::exists(mods / c.file)) << c.file;
    }
  }
  EXPECT_EQ(h.ok("list_instances")[0]["pvp_boost_enabled"], true);
  // Again: nothing left to switch off.
  auto again = h.ok("tuning_set_pvp_boost", R"({"instanceId":")" + id + R"(","enable":true})");
  EXPECT_TRUE(again["disabled"].empty());

  // Off again: only what the boost switched off comes back; tiertagger was off before it.
  auto on = h.ok("tuning_set_pvp_boost", R"({"instanceId":")" + id + R"(","enable":false})");
  std::vector<std::string> enabled = on["enabled"];
  std::sort(enabled.begin(), enabled.end());
  EXPECT_EQ(enabled, (std::vector<std::string>{"VoiceChat-Fabric-2.5.jar", "carpet-1.4.jar", "essential 1.0.jar"}));
  EXPECT_TRUE(fs::exists(mods / "tiertagger-1.jar.disabled"));
  EXPECT_EQ(h.ok("list_instances")[0]["pvp_boost_enabled"], false);

  // A mod the player switches off while the boost is on stays off as well.
  h.ok("tuning_set_pvp_boost", R"({"instanceId":")" + id + R"(","enable":true})");
  touch(mods / "waveycapes-1.jar.disabled");
  h.ok("tuning_set_pvp_boost", R"({"instanceId":")" + id + R"(","enable":false})");
  EXPECT_TRUE(fs::exists(mods / "waveycapes-1.jar.disabled"));
  EXPECT_TRUE(fs::exists(mods / "carpet-1.4.jar"));
}

TEST(PvpBoost, WithoutARecordOfAnEarlierBoostItsOffSwitchesOnEveryMarkedMod) {
  // An instance boosted by a launcher that kept no record: its mods come back all the same.
  CommandHarness h;
  auto id = created_id(h);
  auto mods = h.root() / "instances" / id / "mods";
  touch(mods / "voicechat-2.jar.disabled");
  touch(mods / "../quarn-meta.json", R"({"mods":{}})");
  auto on = h.ok("tuning_set_pvp_boost", R"({"instanceId":")" + id + R"(","enable":false})");
  EXPECT_EQ(on["enabled"], Json::array({"voicechat-2.jar"}));
}

TEST(PvpBoost, AJarWithItsOtherNameTakenIsSkippedAndNamedTheOthersSwitch) {
  CommandHarness h;
  auto id = created_id(h);
  auto mods = h.root() / "instances" / id / "mods";
  touch(mods / "carpet-1.4.jar", "carpet");
  touch(mods / "voicechat-2.jar", "new");
  touch(mods / "voicechat-2.jar.disabled", "old");
  auto off = h.ok("tuning_set_pvp_boost", Json{{"instanceId", id}, {"enable", true}}.dump());
  EXPECT_EQ(off, Json::parse(R"({"disabled":["carpet-1.4.jar"],"enabled":[],
      "skipped":[{"file":"voicechat-2.jar","blocked_by":"voicechat-2.jar.disabled"}]})"));
  EXPECT_EQ(slurp(mods / "carpet-1.4.jar.disabled"), "carpet");
  EXPECT_EQ(slurp(mods / "voicechat-2.jar"), "new");
  EXPECT_EQ(slurp(mods / "voicechat-2.jar.disabled"), "old");
  EXPECT_EQ(h.ok("list_instances")[0]["pvp_boost_enabled"], true);

  auto on = h.ok("tuning_set_pvp_boost", Json{{"instanceId", id}, {"enable", false}}.dump());
  EXPECT_EQ(on["enabled"], Json::array({"carpet-1.4.jar"}));
  EXPECT_EQ(on["skipped"], Json::array());  // the pair was never the boost's
  EXPECT_EQ(slurp(mods / "voicechat-2.jar.disabled"), "old");

  // Two jars that would both take one disabled name: the first takes it, the second is named
  // beside the file that now holds it.
  fs::remove(mods / "voicechat-2.jar.disabled");
  touch(mods / "voicechat-2.JAR", "upper");
  auto both = h.ok("tuning_set_pvp_boost", Json{{"instanceId", id}, {"enable", true}}.dump());
  ASSERT_EQ(both["disabled"].size(), 2u) << both.dump();
  ASSERT_EQ(both["skipped"].size(), 1u) << both.dump();
  auto stayed = both["skipped"][0]["file"].get<std::string>();
  EXPECT_EQ(both["skipped"][0]["blocked_by"], "voicechat-2.jar.disabled");
  EXPECT_TRUE(fs::exists(mods / stayed));
  EXPECT_TRUE(fs::exists(mods / "voicechat-2.jar.disabled"));
  EXPECT_TRUE(fs::exists(mods / "carpet-1.4.jar.disabled"));
}

TEST(UltraBoost, ThenRevertLeavesOptionsAndModsAsBeforeAndTheLaunchFlagsOff) {
  CommandHarness h;
  auto id = created_id(h);
  h.ok("tuning_set_dorvo_flags", R"({"enabled":true})");
  auto dir = h.root() / "instances" / id;
  touch(dir / "mods" / "voicechat-1.jar");
  EXPECT_EQ(
      h.call("tuning_ultra_boost", R"({"instanceId":")" + id + R"("})").json,
      R"({"options_written":true,"sodium_written":true,"gpu_registry_set":false,"dorvo_enabled":false,"skipped":[]})");
  EXPECT_EQ(slurp(dir / "config" / "sodium-options.json"), std::string(SODIUM_OPTIONS_JSON));
  EXPECT_EQ(slurp(dir / "config" / "sodium-options.json"),
            slurp(fs::path(QUARN_SOURCE_DIR) / "tests/tuning/golden/sodium-options.json"));
  EXPECT_EQ(SODIUM_OPTIONS_JSON.size(), 584u);
  EXPECT_TRUE(fs::exists(dir / "mods" / "voicechat-1.jar.disabled"));
  EXPECT_EQ(h.ok("get_settings")["dorvo_flags"], false);
  EXPECT_TRUE(slurp(h.root() / "settings.json").find("\"dorvo_flags\": false") != std::string::npos);
  auto boosted = slurp(dir / "options.txt");
  EXPECT_TRUE(boosted.starts_with("renderDistance:6\n")) << boosted;

  EXPECT_EQ(h.call("tuning_revert_ultra_boost", R"({"instanceId":")" + id + R"("})").json,
            R"({"sodium_deleted":true,"options_reset":true,"gpu_registry_removed":false,"skipped":[]})");
  EXPECT_FALSE(fs::exists(dir / "config" / "sodium-options.json"));
  EXPECT_TRUE(fs::exists(dir / "mods" / "voicechat-1.jar"));
  EXPECT_TRUE(slurp(dir / "options.txt").starts_with("renderDistance:12\nsimulationDistance:12\nparticles:all\n"));

  // Nothing left: the revert creates no file.
  fs::remove(dir / "options.txt");
  EXPECT_EQ(h.call("tuning_revert_ultra_boost", R"({"instanceId":")" + id + R"("})").json,
            R"({"sodium_deleted":false,"options_reset":false,"gpu_registry_removed":false,"skipped":[]})");
  EXPECT_FALSE(fs::exists(dir / "options.txt"));
}

TEST(UltraBoost, AModWithItsDisabledCopyPresentIsNamedAndTheOthersAreSwitchedOff) {
  CommandHarness h;
  auto id = created_id(h);
  auto mods = h.root() / "instances" / id / "mods";
  touch(mods / "carpet-1.4.jar");
  touch(mods / "voicechat-2.jar", "new");
  touch(mods / "voicechat-2.jar.disabled", "old");
  auto boosted = h.ok("tuning_ultra_boost", Json{{"instanceId", id}}.dump());
  EXPECT_EQ(boosted["skipped"], Json::parse(R"([{"file":"voicechat-2.jar","blocked_by":"voicechat-2.jar.disabled"}])"));
  EXPECT_TRUE(fs::exists(mods / "carpet-1.4.jar.disabled"));
  EXPECT_EQ(slurp(mods / "voicechat-2.jar"), "new");
  EXPECT_EQ(slurp(mods / "voicechat-2.jar.disabled"), "old");

  // The revert switches carpet back on and leaves the pair as it is.
  auto reverted = h.ok("tuning_revert_ultra_boost", Json{{"instanceId", id}}.dump());
  EXPECT_EQ(reverted["skipped"], Json::array());
  EXPECT_TRUE(fs::exists(mods / "carpet-1.4.jar"));
  EXPECT_EQ(slurp(mods / "voicechat-2.jar.disabled"), "old");
}

TEST(UltraBoost, TheRevertGivesBackThePlayersSodiumFileOrRemovesTheBoostsWhereTheyHadNone) {
  CommandHarness h;
  auto id = created_id(h);
  auto config = h.root() / "instances" / id / "config";
  auto sodium = config / "sodium-options.json";
  auto kept = config / std::string(kSodiumBackupName);
  auto boost = [&] { return h.call("tuning_ultra_boost", R"({"instanceId":")" + id + R"("})"); };
  auto revert = [&] { return h.ok("tuning_revert_ultra_boost", R"({"instanceId":")" + id + R"("})"); };
  const std::string mine = R"({"quality":{"weather_quality":"FANCY"}})";
  touch(sodium, mine);
  // Twice: the second boost finds its own file and keeps the player's copy as it was.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(boost().ok);
    EXPECT_EQ(slurp(sodium), std::string(SODIUM_OPTIONS_JSON));
    EXPECT_EQ(slurp(kept), mine);
  }
  EXPECT_EQ(revert()["sodium_deleted"], true);
  EXPECT_EQ(slurp(sodium), mine);
  EXPECT_FALSE(fs::exists(kept));

  // The game rewrites the boost's file on each start; a second boost and the revert after it
  // still give back the player's own file.
  EXPECT_TRUE(boost().ok);
  touch(sodium, std::string(SODIUM_OPTIONS_JSON) + "\n");
  EXPECT_TRUE(boost().ok);
  EXPECT_EQ(slurp(kept), mine);
  touch(sodium, "rewritten by the game");
  EXPECT_EQ(revert()["sodium_deleted"], true);
  EXPECT_EQ(slurp(sodium), mine);
  EXPECT_FALSE(fs::exists(kept));

  // Where the player had none, the revert removes whatever came of the boost's file, also when
  // the game rewrote it between two boosts.
  fs::remove(sodium);
  EXPECT_TRUE(boost().ok);
  EXPECT_FALSE(fs::exists(kept));
  touch(sodium, "rewritten by the game");
  EXPECT_TRUE(boost().ok);
  EXPECT_FALSE(fs::exists(kept)) << "the rewrite was kept as the player's own";
  touch(sodium, "rewritten again");
  EXPECT_EQ(revert()["sodium_deleted"], true);
  EXPECT_FALSE(fs::exists(sodium));
  EXPECT_EQ(std::distance(fs::directory_iterator(config), fs::directory_iterator()), 0) << "no record stays behind";

  // Without any record (a file of an earlier launcher) only the boost's own bytes go.
  touch(sodium, "the player's, never boosted");
  EXPECT_EQ(revert()["sodium_deleted"], false);
  EXPECT_EQ(slurp(sodium), "the player's, never boosted");
}

TEST(UltraBoost, RefusesIdsThatAreNotOnePlainNameAndFailsOnAnUnwritableOptionFile) {
  CommandHarness h;
  for (const char* id : {"../x", "a/b", "C:x", ""})
    EXPECT_EQ(
        h.error("tuning_ultra_boost", std::string(R"({"instanceId":")") + id + "\"}"),
        std::string("invalid args `instanceId` for command `tuning_ultra_boost`: `") + id + "` is not an instance id");
  EXPECT_EQ(h.error("set_pvp_settings", R"({"instanceId":"..","enable":true})"),
            "invalid args `instanceId` for command `set_pvp_settings`: `..` is not an instance id");
  fs::create_directories(h.root() / "instances" / "00000012-0000-4000-8000-000000000000" / "options.txt");
  auto err = h.error("tuning_ultra_boost", R"({"instanceId":"00000012-0000-4000-8000-000000000000"})");
  EXPECT_EQ(err.substr(0, 4), "io: ") << err;
}

TEST(LaunchFlags, AreWrittenEveryTimeAndRefuseWrongTypes) {
  CommandHarness h;
  EXPECT_EQ(h.call("tuning_set_dorvo_flags", R"({"enabled":true})").json, "null");
  fs::remove(h.root() / "settings.json");
  EXPECT_EQ(h.call("tuning_set_dorvo_flags", R"({"enabled":true})").json, "null");
  EXPECT_TRUE(slurp(h.root() / "settings.json").find("\"dorvo_flags\": true") != std::string::npos);
  h.ok("tuning_set_fast_start", R"({"enabled":false})");
  EXPECT_EQ(h.ok("get_settings")["fast_start"], false);
  EXPECT_EQ(
      h.error("tuning_set_fast_start", R"({"enabled":"yes"})"),
      "invalid args `enabled` for command `tuning_set_fast_start`: invalid type: string \"yes\", expected a boolean");
}

TEST(LaunchFlags, AFailedWriteLeavesTheStoredFlag) {
  CommandHarness h;
  fs::create_directory(h.root() / "settings.json");
  for (const char* command : {"tuning_set_fast_start", "tuning_set_dorvo_flags"}) {
    auto err = h.error(command, R"({"enabled":true})");
    EXPECT_EQ(err.substr(0, 4), "io: ") << err;
  }
  auto s = h.ok("get_settings");
  EXPECT_EQ(s["fast_start"], false);
  EXPECT_EQ(s["dorvo_flags"], false);
}

}  // namespace
