// A real crash and its fixes through quarn-cli: a tiny Java game writes a Fabric dependency
// error to logs/latest.log and exits 1; analyze_crash names the missing mod, fix_missing_mod
// fetches it from a loopback Modrinth, fix_oom raises the memory limit in instances.json and
// fix_crashing_mod switches the jar off.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/process.hpp"
#include "support/fake_modrinth.hpp"
#include "support/launch_world.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* kCrashingGame = R"(
public class Main {
  public static void main(String[] args) throws Exception {
    new java.io.File("logs").mkdirs();
    try (java.io.PrintWriter w = new java.io.PrintWriter("logs/latest.log", "UTF-8")) {
      w.println("[12:00:00] [main/INFO]: Loading Minecraft 1.0-quarn with Fabric Loader 0.16.9");
      w.println("[12:00:01] [main/ERROR]: Incompatible mods found!");
      w.println("net.fabricmc.loader.impl.FormattedException: Some of your mods are incompatible with the game or each other!");
      w.println("\t - Mod 'Iris' (iris) 1.8.1 requires version 0.6.0 or later of mod 'Sodium' (sodium), which is missing!");
    }
    System.out.println("crashing");
    System.exit(1);
  }
}
)";

struct World : test::LaunchWorld {
  quarn::testing::FakeServer modrinth_server;
  quarn::testing::FakeModrinth modrinth{modrinth_server};

  World() : test::LaunchWorld(std::string(test::kWorldVersion), std::string(kCrashingGame)) {
    modrinth.add({.slug = "sodium", .id = "AANobbMI", .title = "Sodium"});
    point_at(modrinth.config()["origin_overrides"]);
  }

  // The reply line (events before it are dropped) and the exit status.
  std::pair<int, Json> cli(const std::string& command, const Json& args, std::vector<Json>* events = nullptr) {
    ProcessOptions o;
    o.program = fs::path(QUARN_BINARY_DIR) / "quarn-cli";
    o.args = {"invoke", command, to_compact(args)};
    o.env["XDG_DATA_HOME"] = xdg.string();
    auto r = run_process(o, 300s);
    EXPECT_TRUE(r);
    std::istringstream in(r->out);
    Json last;
    for (std::string line; std::getline(in, line);) {
      auto parsed = parse_json(line.starts_with("ERR ") ? line.substr(4) : line);
      EXPECT_TRUE(parsed) << line;
      if (!parsed) continue;
      if (events && parsed->is_object() && parsed->contains("event")) events->push_back(*parsed);
      last = *parsed;
    }
    return {r->status.code.value_or(-1), last};
  }
};

TEST(CrashFixFlow, AFabricDependencyCrashIsAnalysedAndFixed) {
  World w;
  w.sign_in();
  auto [created_status, created] =
      w.cli("create_instance", {{"name", "Crashing"}, {"versionId", std::string(test::kWorldVersion)}});
  ASSERT_EQ(created_status, 0) << created;
  std::string id = created["id"];
  fs::path instance = w.root / "instances" / id;

  std::vector<Json> events;
  auto [launched_status, launched] = w.cli("launch_instance", {{"instanceId", id}}, &events);
  ASSERT_EQ(launched_status, 0) << launched;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(to_compact(events.back()), R"({"event":"game:exit","payload":{"instance_id":")" + id + R"(","code":1}})");

  auto [analyzed_status, analysis] = w.cli("analyze_crash", {{"instanceId", id}});
  ASSERT_EQ(analyzed_status, 0) << analysis;
  EXPECT_EQ(analysis["log_path"], (instance / "logs" / "latest.log").string());
  EXPECT_EQ(analysis["crash_path"], nullptr);
  EXPECT_EQ(to_compact(analysis["issues"]),
            R"([{"kind":"missing_mod","mod_id":"sodium","required_version":"0.6.0","wanted_by":"iris"}])");

  auto [fixed_status, fixed] = w.cli("fix_missing_mod", {{"instanceId", id}, {"modId", "sodium"}});
  ASSERT_EQ(fixed_status, 0) << fixed;
  EXPECT_EQ(fixed, true);
  EXPECT_TRUE(fs::exists(instance / "mods" / "sodium-1.0.0.jar"));
  auto [listed_status, listed] = w.cli("list_instance_mods", {{"instanceId", id}});
  ASSERT_EQ(listed_status, 0) << listed;
  EXPECT_EQ(listed[0]["project_id"], "AANobbMI");

  auto [oom_status, oom] = w.cli("fix_oom", {{"instanceId", id}, {"newMaxRamMb", 6144}});
  ASSERT_EQ(oom_status, 0) << oom;
  std::ifstream store(w.root / "instances.json");
  auto stored = parse_json(std::string(std::istreambuf_iterator<char>(store), {}));
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["instances"][0]["max_ram_mb"], 6144);

  auto [off_status, off] = w.cli("fix_crashing_mod", {{"instanceId", id}, {"filename", "sodium-1.0.0.jar"}});
  ASSERT_EQ(off_status, 0) << off;
  EXPECT_FALSE(fs::exists(instance / "mods" / "sodium-1.0.0.jar"));
  EXPECT_TRUE(fs::exists(instance / "mods" / "sodium-1.0.0.jar.disabled"));
}

}  // namespace
}  // namespace quarn
