// Fabric and Quilt instances from the play button to the running game: quarn-cli launches them
// against loopback fakes of the game's services and of both loaders' meta services and mavens.
// The "game" is the loader's main class, compiled here, which prints its own name, its class
// path and its arguments.

#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/process.hpp"
#include "loader/loader_profile.hpp"
#include "platform/platform.hpp"
#include "support/fake_game.hpp"
#include "support/launch_world.hpp"
#include "support/loader_fakes.hpp"
#include "support/modded_fakes.hpp"
#include "versions/libraries.hpp"

using namespace quarn;
namespace qt = quarn::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct CliResult {
  int status = -1;
  std::vector<Json> lines;
  std::string last;
};

struct GameOutput {
  std::string main_class;
  std::vector<std::string> class_path;
  std::vector<std::string> arguments;
};

struct World : test::LaunchWorld {
  qt::FakeServer loaders;
  qt::FakeLoaderService fabric;
  qt::FakeLoaderService quilt;

  World() : test::LaunchWorld("1.21.4") {
    auto loader_jar = qt::build_loader_main_jar(dir / "loader-src");
    fabric = qt::fabric_service("1.21.4", loader_jar);
    // A newer copy of a library the game version lists too: only the loader's may be used.
    fabric.add_library("org.quarn.fake:lib1:9.9", "https://maven.fabricmc.net/", qt::fake_bytes(999, 9), false);
    quilt = qt::quilt_service("1.21.4", loader_jar);
    qt::publish(loaders, fabric);
    qt::publish(loaders, quilt);
    point_at(qt::loader_services_overrides(loaders));
  }

  CliResult cli(const std::string& command, const Json& args = Json::object()) {
    ProcessOptions o;
    o.program = fs::path(QUARN_BINARY_DIR) / "quarn-cli";
    o.args = {"invoke", command, to_compact(args)};
    o.env["XDG_DATA_HOME"] = xdg.string();
    auto r = run_process(o, 300s);
    EXPECT_TRUE(r);
    CliResult out;
    if (!r) return out;
    out.status = r->status.code.value_or(-1);
    std::istringstream in(r->out);
    for (std::string line; std::getline(in, line);) {
      out.last = line;
      auto parsed = parse_json(line.starts_with("ERR ") ? line.substr(4) : line);
      EXPECT_TRUE(parsed) << line;
      if (parsed) out.lines.push_back(*parsed);
    }
    return out;
  }

  std::string instance(const std::string& name, const std::string& loader) {
    auto created = cli("create_instance", {{"name", name}, {"versionId", "1.21.4"}});
    EXPECT_EQ(created.status, 0) << created.last;
    auto id = created.lines.back()["id"].get<std::string>();
    auto set = cli("set_instance_loader", {{"id", id}, {"loader", loader}});
    EXPECT_EQ(set.status, 0) << set.last;
    return id;
  }

  static std::vector<Json> events(const CliResult& r, const std::string& name) {
    std::vector<Json> out;
    for (const auto& l : r.lines)
      if (l.is_object() && l.value("event", "") == name) out.push_back(l["payload"]);
    return out;
  }

  // Stage names in order, repeats folded.
  static std::vector<std::string> stages(const CliResult& r) {
    std::vector<std::string> out;
    for (const auto& p : events(r, "install:progress"))
      if (out.empty() || out.back() != p["stage"]) out.push_back(p["stage"].get<std::string>());
    return out;
  }

  static GameOutput output(const CliResult& r) {
    GameOutput out;
    std::vector<std::string>* into = nullptr;
    for (const auto& p : events(r, "game:log")) {
      if (p["stream"] != "stdout") continue;
      auto line = p["line"].get<std::string>();
      if (line.starts_with("main class "))
        out.main_class = line.substr(11);
      else if (line == "class path")
        into = &out.class_path;
      else if (line == "arguments")
        into = &out.arguments;
      else if (into)
        into->push_back(line);
    }
    return out;
  }

  std::vector<std::string> part_files() const {
    std::vector<std::string> out;
    for (const auto& f : fs::recursive_directory_iterator(root))
      if (f.path().extension() == ".part") out.push_back(f.path().string());
    return out;
  }

  // The class path the launch must build: the stored profile's libraries in their order, then
  // the game's own libraries whose key the loader did not bring, then the client jar.
  std::vector<std::string> expected_class_path(const fs::path& profile_file) const {
    auto profile = deserialize_loader_profile(*read_file(profile_file));
    EXPECT_TRUE(profile);
    std::vector<std::string> out;
    std::set<std::string> keys;
    for (const auto& [key, path] : profile->library_entries) {
      out.push_back(path.string());
      keys.insert(key);
    }
    for (const auto* lib : game.applying_libraries()) {
      if (!keys.count(library_key(lib->name))) out.push_back((root / "libraries" / lib->path).string());
    }
    out.push_back((root / "versions" / "1.21.4" / "1.21.4.jar").string());
    return out;
  }
};

void expect_no_repeats(const std::vector<std::string>& cp) {
  std::set<std::string> seen(cp.begin(), cp.end());
  EXPECT_EQ(seen.size(), cp.size()) << "an entry appears twice";
}

}  // namespace

TEST(LoaderLaunchEndToEnd, FabricAndQuiltInstancesStartTheirLoaders) {
  World w;
  w.sign_in();

  // Fabric 1.21.4.
  auto fabric_id = w.instance("Fabric Welt", "fabric");
  auto launched = w.cli("launch_instance", {{"instanceId", fabric_id}});
  ASSERT_EQ(launched.status, 0) << launched.last;
  EXPECT_EQ(World::stages(launched),
            (std::vector<std::string>{"manifest", "client", "libraries", "assets", "fabric-meta", "fabric-libs"}));
  auto libs = World::events(launched, "install:progress");
  EXPECT_EQ(to_compact(libs.back()),
            R"({"instance_id":")" + fabric_id + R"(","stage":"fabric-libs","current":9,"total":9})");
  auto game = World::output(launched);
  EXPECT_EQ(game.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  auto expected = w.expected_class_path(w.root / "versions/1.21.4-fabric/fabric-version.json");
  EXPECT_EQ(game.class_path, expected);
  EXPECT_EQ(game.class_path.size(), 9u + 2u + 1u) << "nine loader jars, two game libraries, the client jar";
  expect_no_repeats(game.class_path);
  EXPECT_EQ(std::count(game.class_path.begin(), game.class_path.end(),
                       (w.root / "libraries/org/quarn/fake/lib1/1.1/lib1-1.1.jar").string()),
            0)
      << "the game's older copy of a loader library stays off";
  ASSERT_EQ(World::events(launched, "game:exit").size(), 1u);
  EXPECT_EQ(World::events(launched, "game:exit")[0]["code"], 7);

  // Everything installed: no request at all, one ready stage per installer.
  w.game_server.reset_log();
  w.loaders.reset_log();
  auto again = w.cli("launch_instance", {{"instanceId", fabric_id}});
  ASSERT_EQ(again.status, 0) << again.last;
  EXPECT_EQ(World::stages(again), (std::vector<std::string>{"ready", "fabric-ready"}));
  EXPECT_EQ(w.loaders.request_count(), 0u);
  EXPECT_EQ(w.game_server.request_count(), 0u);
  EXPECT_EQ(World::output(again).class_path, expected);

  // Quilt 1.21.4: the profile is missing once, then it installs.
  auto quilt_id = w.instance("Quilt Welt", "quilt");
  const std::string profile_path = "/v3/versions/loader/1.21.4/0.27.1/profile/json";
  w.loaders.inject(profile_path, qt::Fault::status_code(404), 1);
  auto refused = w.cli("launch_instance", {{"instanceId", quilt_id}});
  EXPECT_EQ(refused.last,
            "ERR \"http: HTTP status client error (404 Not Found) for url (" + w.loaders.url(profile_path) + ")\"");
  EXPECT_TRUE(World::events(refused, "game:log").empty());
  EXPECT_TRUE(w.part_files().empty());

  auto quilted = w.cli("launch_instance", {{"instanceId", quilt_id}});
  ASSERT_EQ(quilted.status, 0) << quilted.last;
  EXPECT_EQ(World::stages(quilted), (std::vector<std::string>{"ready", "quilt-meta", "quilt-libs"}));
  auto qgame = World::output(quilted);
  EXPECT_EQ(qgame.main_class, "org.quiltmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ(qgame.class_path, w.expected_class_path(w.root / "versions/1.21.4-quilt/loader-profile.json"));
  EXPECT_EQ(qgame.class_path.size(), 13u + 3u + 1u);
  expect_no_repeats(qgame.class_path);

  w.loaders.reset_log();
  auto quilt_again = w.cli("launch_instance", {{"instanceId", quilt_id}});
  ASSERT_EQ(quilt_again.status, 0) << quilt_again.last;
  EXPECT_EQ(World::stages(quilt_again), (std::vector<std::string>{"ready", "quilt-ready"}));
  EXPECT_EQ(w.loaders.request_count(), 0u);
}

// Forge and NeoForge instances of one game version: the verified installer, its libraries and
// payload, the client-side processors (their argument vectors recorded by the processor itself),
// the patched client jar in place of the game's own, and a second launch that runs nothing.
TEST(LoaderLaunchEndToEnd, ForgeAndNeoForgeRunTheirInstallersOnce) {
  test::LaunchWorld w("1.20.1");
  qt::FakeServer maven;
  auto jars = qt::build_modded_jars(w.dir.path());
  auto forge = qt::make_installer(jars, w.dir.path(), "1.20.1", "1.20.1-47.3.0", "https://maven.minecraftforge.net");
  auto neo = qt::make_installer(jars, w.dir.path(), "1.20.1", "20.1.5", "https://maven.neoforged.net");
  maven.serve("/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{"1.20.1-recommended":"47.3.0"}})");
  maven.serve("/api/maven/versions/releases/net/neoforged/neoforge",
              R"({"versions":["20.1.4","20.1.5","20.1.6-beta"]})");
  qt::publish_installer(maven, "/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar", forge,
                        jars);
  qt::publish_installer(maven, "/releases/net/neoforged/neoforge/20.1.5/neoforge-20.1.5-installer.jar", neo, jars);
  w.point_at(qt::loader_services_overrides(maven));
  w.sign_in();

  auto cli = [&](const std::string& command, const Json& args) {
    ProcessOptions o;
    o.program = fs::path(QUARN_BINARY_DIR) / "quarn-cli";
    o.args = {"invoke", command, to_compact(args)};
    o.env["XDG_DATA_HOME"] = w.xdg.string();
    auto r = run_process(o, 300s);
    CliResult out;
    if (!r) return out;
    out.status = r->status.code.value_or(-1);
    std::istringstream in(r->out);
    for (std::string line; std::getline(in, line);) {
      out.last = line;
      if (auto parsed = parse_json(line.starts_with("ERR ") ? line.substr(4) : line)) out.lines.push_back(*parsed);
    }
    return out;
  };
  auto instance = [&](const std::string& loader) {
    auto created = cli("create_instance", {{"name", loader + " Welt"}, {"versionId", "1.20.1"}});
    auto id = created.lines.back()["id"].get<std::string>();
    EXPECT_EQ(cli("set_instance_loader", {{"id", id}, {"loader", loader}}).status, 0);
    return id;
  };
  auto recorded = [&] { return read_file(w.root / "processor-args.txt").value_or(""); };

  for (std::string loader : {"forge", "neoforge"}) {
    SCOPED_TRACE(loader);
    auto id = instance(loader);
    auto launched = cli("launch_instance", {{"instanceId", id}});
    ASSERT_EQ(launched.status, 0) << launched.last;
    auto stages = World::stages(launched);
    std::vector<std::string> expected = {loader + "-meta", loader + "-installer", loader + "-libs",
                                         loader + "-processors"};
    if (loader == "forge")
      expected.insert(expected.begin(), {"manifest", "client", "libraries", "assets"});
    else
      expected.insert(expected.begin(), "ready");
    EXPECT_EQ(stages, expected);
    auto game = World::output(launched);
    EXPECT_EQ(game.main_class, "net.quarn.forge.Boot");
    auto dir = w.root / "versions" / ("1.20.1-" + loader);
    ASSERT_EQ(game.class_path.size(), 4u + 1u + 3u) << "four loader libraries, the patched jar, three game libraries";
    EXPECT_EQ(game.class_path[4], (dir / "client-patched.jar").string());
    expect_no_repeats(game.class_path);
    EXPECT_EQ(
        std::count(game.class_path.begin(), game.class_path.end(), (w.root / "versions/1.20.1/1.20.1.jar").string()),
        0);
    EXPECT_EQ(std::vector<std::string>(game.arguments.end() - 2, game.arguments.end()),
              (std::vector<std::string>{"--launchTarget", "forgeclient"}));
    auto args = recorded();
    EXPECT_NE(args.find("[a value with spaces]\n[--empty]\n[]\n[]\n[with space]\n[\"quoted\"]\n[{NOPE}]"),
              std::string::npos)
        << args;
    EXPECT_NE(args.find("[" + (dir / "data_client.lzma").string() + "]"), std::string::npos);
    EXPECT_EQ(args.find("[server]"), std::string::npos);

    maven.reset_log();
    w.game_server.reset_log();
    auto again = cli("launch_instance", {{"instanceId", id}});
    ASSERT_EQ(again.status, 0) << again.last;
    EXPECT_EQ(World::stages(again), (std::vector<std::string>{"ready", loader + "-ready"}));
    EXPECT_EQ(maven.request_count(), 0u);
    EXPECT_EQ(w.game_server.request_count(), 0u);
    EXPECT_EQ(recorded(), args) << "no processor ran";
    EXPECT_EQ(World::output(again).class_path, game.class_path);
  }
}
