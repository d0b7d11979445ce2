// The crash fixes through quarn-cli on real jars: the finding names the jar that declares the
// crashing mod's id, not another jar whose name holds it, and the outdated-mod fix switches off
// a copy of the mod that was installed by hand.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/process.hpp"
#include "support/fake_modrinth.hpp"
#include "support/mod_jar.hpp"
#include "support/temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Cli {
  test::TempDir dir;
  fs::path xdg = dir / "xdg";
  fs::path root = xdg / "QuarnLauncher";
  quarn::testing::FakeServer server;
  quarn::testing::FakeModrinth modrinth{server};
  std::string id;
  fs::path mods;

  // The catalogue's Sodium is a real jar that declares "sodium".
  Cli() {
    test::make_mod_jar(dir / "catalogue" / "sodium.jar",
                       {{"fabric.mod.json", test::fabric_mod_json("sodium", "0.6.0")}});
    modrinth.add({.slug = "sodium",
                  .id = "AANobbMI",
                  .title = "Sodium",
                  .version_id = "v060",
                  .version_number = "0.6.0",
                  .files = {{.filename = "sodium-fabric-0.6.0+mc1.21.1.jar",
                             .bytes = slurp(dir / "catalogue" / "sodium.jar")}}});
    fs::create_directories(root);
    std::ofstream(root / "launcher-config.json") << to_compact(modrinth.config());
    auto made = ok("create_instance", {{"name", "Crashing"}, {"versionId", "1.21.1"}});
    id = made["id"];
    mods = root / "instances" / id / "mods";
  }

  void add_jar(const std::string& name, const std::string& mod_id) {
    test::make_mod_jar(mods / name, {{"fabric.mod.json", test::fabric_mod_json(mod_id)}, {"x/Y.class", "\xCA\xFE"}});
  }

  // The reply of a command that must succeed.
  Json ok(const std::string& command, const Json& args) {
    ProcessOptions o;
    o.program = fs::path(QUARN_BINARY_DIR) / "quarn-cli";
    o.args = {"invoke", command, to_compact(args)};
    o.env["XDG_DATA_HOME"] = xdg.string();
    auto r = run_process(o, 120s);
    EXPECT_TRUE(r && r->status.code == 0) << command << ": " << (r ? r->out + r->err : std::string("not run"));
    if (!r) return Json();
    std::istringstream in(r->out);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    auto parsed = parse_json(last);
    EXPECT_TRUE(parsed) << last;
    return parsed ? *parsed : Json();
  }
};

TEST(CrashJarCli, TheCrashingModFixSwitchesOffTheJarThatDeclaresTheMod) {
  Cli c;
  // Reese's jar comes first in the listing and holds "sodium" in its name.
  c.add_jar("reeses-sodium-options-1.7.jar", "reeses-sodium-options");
  c.add_jar("sodium-fabric-0.6.0.jar", "sodium");
  fs::create_directories(c.mods / ".." / "logs");
  fs::copy_file(fs::path(QUARN_SOURCE_DIR) / "tests/fixtures/crash/fabric-mixin-for-mod.log",
                c.mods / ".." / "logs" / "latest.log");

  auto analysis = c.ok("analyze_crash", {{"instanceId", c.id}});
  EXPECT_EQ(
      to_compact(analysis["issues"]),
      R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"sodium-fabric-0.6.0.jar","reason":"Mixin von 'sodium' konnte nicht angewendet werden"}])");

  std::string filename = analysis["issues"][0]["filename"].is_string() ? analysis["issues"][0]["filename"] : "";
  EXPECT_EQ(c.ok("fix_crashing_mod", {{"instanceId", c.id}, {"filename", filename}}), nullptr);
  EXPECT_TRUE(fs::exists(c.mods / "sodium-fabric-0.6.0.jar.disabled"));
  EXPECT_TRUE(fs::exists(c.mods / "reeses-sodium-options-1.7.jar"));
}

TEST(CrashJarCli, TheOutdatedModFixSwitchesOffAHandInstalledCopy) {
  Cli c;
  c.add_jar("sodium-fabric-0.5.8+mc1.21.1.jar", "sodium");  // no catalogue data: put there by hand
  c.add_jar("reeses-sodium-options-1.7.jar", "reeses-sodium-options");
  c.add_jar("iris-1.8.jar", "iris");

  EXPECT_EQ(c.ok("fix_outdated_mod", {{"instanceId", c.id}, {"modId", "sodium"}}), true);
  auto listed = c.ok("list_instance_mods", {{"instanceId", c.id}});
  std::map<std::string, bool> enabled;
  for (const auto& m : listed) enabled[m["filename"]] = m["enabled"];
  EXPECT_EQ(enabled, (std::map<std::string, bool>{{"iris-1.8.jar", true},
                                                  {"reeses-sodium-options-1.7.jar", true},
                                                  {"sodium-fabric-0.5.8+mc1.21.1.jar", false},
                                                  {"sodium-fabric-0.6.0+mc1.21.1.jar", true}}));
}

// The outdated fix leaves the old copy switched off beside the new one; both declare "sodium".
// A later crash of Sodium names the copy the game loaded, and switching it off changes the folder.
TEST(CrashJarCli, AfterTheOutdatedFixTheCrashingModFixNamesTheSwitchedOnCopy) {
  Cli c;
  c.add_jar("sodium-fabric-0.5.8+mc1.21.1.jar", "sodium");
  EXPECT_EQ(c.ok("fix_outdated_mod", {{"instanceId", c.id}, {"modId", "sodium"}}), true);
  ASSERT_TRUE(fs::exists(c.mods / "sodium-fabric-0.5.8+mc1.21.1.jar.disabled"));
  fs::create_directories(c.mods / ".." / "logs");
  fs::copy_file(fs::path(QUARN_SOURCE_DIR) / "tests/fixtures/crash/fabric-mixin-for-mod.log",
                c.mods / ".." / "logs" / "latest.log");

  auto analysis = c.ok("analyze_crash", {{"instanceId", c.id}});
  EXPECT_EQ(analysis["issues"][0]["filename"], "sodium-fabric-0.6.0+mc1.21.1.jar");
  std::string filename = analysis["issues"][0]["filename"].is_string() ? analysis["issues"][0]["filename"] : "";
  EXPECT_EQ(c.ok("fix_crashing_mod", {{"instanceId", c.id}, {"filename", filename}}), nullptr);
  EXPECT_TRUE(fs::exists(c.mods / "sodium-fabric-0.6.0+mc1.21.1.jar.disabled"));
}

}  // namespace
}  // namespace quarn
