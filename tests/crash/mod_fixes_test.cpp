// The crash fixes that fetch or switch off a mod, against a loopback Modrinth.

#include <fstream>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "support/command_harness.hpp"
#include "support/fake_modrinth.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

struct Site {
  quarn::testing::FakeServer server;
  quarn::testing::FakeModrinth modrinth{server};
  std::unique_ptr<test::CommandHarness> h;
  std::string id;
  fs::path mods;

  Site() {
    modrinth.add({.slug = "sodium",
                  .id = "AANobbMI",
                  .title = "Sodium",
                  .version_id = "v060",
                  .version_number = "0.6.0",
                  .files = {{.filename = "sodium-0.6.0.jar", .bytes = "new sodium"}}});
    h = std::make_unique<test::CommandHarness>(test::Files{{"launcher-config.json", to_compact(modrinth.config())}});
    id = h->ok("create_instance", R"({"name":"A","versionId":"1.21.4"})")["id"];
    mods = h->root() / "instances" / id / "mods";
  }

  std::string args(const std::string& key, const std::string& value) {
    return to_compact(Json{{"instanceId", id}, {key, value}});
  }
};

const std::string kOldSodiumMeta =
    R"({"mods":{"sodium-0.5.8.jar":{"project_id":"AANobbMI","version_id":"v058","version_number":"0.5.8"},)"
    R"("iris-1.8.jar":{"project_id":"YL57xq9U","version_id":"v18","version_number":"1.8"}}})";

// The fix updates the mod as the mod list does: the catalogue's jar takes the old one's place, and
// where the boost switched the old one off, the boost's record names the new one.
TEST(ModFixes, AnOutdatedCatalogueJarIsUpdatedInItsStateOthersStay) {
  for (bool enabled : {true, false}) {
    Site s;
    write(s.mods / (enabled ? "sodium-0.5.8.jar" : "sodium-0.5.8.jar.disabled"), "old sodium");
    write(s.mods / "iris-1.8.jar", "iris");
    auto meta = Json::parse(kOldSodiumMeta);
    if (!enabled) meta["boost_disabled"] = Json::array({"sodium-0.5.8.jar.disabled"});
    write(s.mods / "../quarn-meta.json", meta.dump());
    EXPECT_EQ(s.h->ok("fix_outdated_mod", s.args("modId", "sodium")), true);
    if (!enabled) {
      auto stored = Json::parse(read_file(s.mods / "../quarn-meta.json").value());
      EXPECT_EQ(stored["boost_disabled"], Json::array({"sodium-0.6.0.jar.disabled"}));
    }
    auto listed = s.h->ok("list_instance_mods", to_compact(Json{{"instanceId", s.id}}));
    EXPECT_EQ(to_compact(listed),
              to_compact(Json::parse(R"([{"filename":"iris-1.8.jar","size":4,"enabled":true,)"
                                     R"("project_id":"YL57xq9U","version_id":"v18",)"
                                     R"("version_number":"1.8","project_title":null,"icon_url":null},)"
                                     R"({"filename":"sodium-0.6.0.jar","size":10,"enabled":)" +
                                     std::string(enabled ? "true" : "false") +
                                     R"(,"project_id":"AANobbMI","version_id":"v060",)"
                                     R"("version_number":"0.6.0","project_title":"Sodium",)"
                                     R"("icon_url":null}])")))
        << enabled;
  }
  // Run again: the new jar is already the catalogue's and stays.
  Site s;
  EXPECT_EQ(s.h->ok("fix_outdated_mod", s.args("modId", "sodium")), true);
  EXPECT_EQ(s.h->ok("fix_outdated_mod", s.args("modId", "sodium")), true);
  EXPECT_TRUE(fs::exists(s.mods / "sodium-0.6.0.jar"));
}

TEST(ModFixes, TheOutdatedFixNeverReplacesAnotherModsJarOfTheCataloguesName) {
  Site s;
  write(s.mods / "sodium-0.5.8.jar", "old sodium");
  write(s.mods / "sodium-0.6.0.jar", "the player's own, of another mod");
  write(s.mods / "../quarn-meta.json", kOldSodiumMeta);
  EXPECT_EQ(s.h->error("fix_outdated_mod", s.args("modId", "sodium")),
            "io: sodium-0.6.0.jar in the mods folder is another jar and stays as it is: nothing was installed");
  EXPECT_EQ(std::ifstream(s.mods / "sodium-0.6.0.jar").get(), 't');
  EXPECT_EQ(std::ifstream(s.mods / "sodium-0.5.8.jar").get(), 'o');
  EXPECT_FALSE(fs::exists(s.mods / "sodium-0.5.8.jar.disabled"));
}

TEST(ModFixes, MissingModsAreFetchedOrReportedAsNotFound) {
  {
    // A jar of the player's under the catalogue's name stays, and the fix says why.
    Site s;
    write(s.mods / "sodium-0.6.0.jar", "the player's own build");
    auto r = s.h->call("fix_missing_mod", s.args("modId", "sodium"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Json::parse(r.failure),
              (Json{{"kind", "file_exists"}, {"path", path_to_utf8(s.mods / "sodium-0.6.0.jar")}}));
    EXPECT_EQ(read_file(s.mods / "sodium-0.6.0.jar").value(), "the player's own build");
  }
  Site s;
  EXPECT_EQ(s.h->ok("fix_missing_mod", s.args("modId", "sodium")), true);
  EXPECT_EQ(std::ifstream(s.mods / "sodium-0.6.0.jar").get(), 'n');
  EXPECT_EQ(s.h->ok("fix_missing_mod", s.args("modId", "unknown-mod")), false);
  EXPECT_EQ(s.h->error("fix_missing_mod", R"({"instanceId":"0000000f-0000-4000-8000-000000000000","modId":"sodium"})"),
            "instance not found: 0000000f-0000-4000-8000-000000000000");
}

TEST(ModFixes, ACrashingModIsSwitchedOff) {
  Site s;
  write(s.mods / "sodium.jar", "x");
  EXPECT_EQ(s.h->ok("fix_crashing_mod", s.args("filename", "sodium.jar")), nullptr);
  EXPECT_TRUE(fs::exists(s.mods / "sodium.jar.disabled"));
  // A fix that would change nothing is no success: the player learns why.
  EXPECT_EQ(s.h->error("fix_crashing_mod", s.args("filename", "sodium.jar")),
            "Die Datei \"sodium.jar\" ist schon deaktiviert.");
  EXPECT_EQ(s.h->error("fix_crashing_mod", s.args("filename", "iris.jar")),
            "Die Datei \"iris.jar\" liegt nicht im mods-Ordner.");
  EXPECT_TRUE(fs::exists(s.mods / "sodium.jar.disabled"));
  EXPECT_FALSE(fs::exists(s.mods / "iris.jar.disabled"));
  for (const char* bad : {"", "../x.jar", "a\\b.jar", ".."})
    EXPECT_EQ(s.h->error("fix_crashing_mod", s.args("filename", bad)), "invalid filename") << bad;
}

TEST(ModFixes, TheAnalysisFindsTheInstalledJar) {
  Site s;
  write(s.mods / "Sodium-Fabric-0.5.jar.disabled", "x");
  write(s.mods / "../logs/latest.log", "Mixin apply failed sodium.mixins.json:X\n");
  auto a = s.h->ok("analyze_crash", to_compact(Json{{"instanceId", s.id}}));
  EXPECT_EQ(
      to_compact(a["issues"]),
      R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"Sodium-Fabric-0.5.jar","reason":"Mixin von 'sodium' konnte nicht angewendet werden"}])");
  EXPECT_EQ(s.h->error("analyze_crash", R"({"instanceId":"../x"})"),
            "invalid args `instanceId` for command `analyze_crash`: `../x` is not an instance id");
  EXPECT_EQ(s.h->ok("analyze_crash", R"({"instanceId":"00000013-0000-4000-8000-000000000000"})"),
            Json::parse(R"({"log_path":null,"crash_path":null,"raw_excerpt":"","issues":[]})"));
}

}  // namespace
}  // namespace quarn
