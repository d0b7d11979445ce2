// The whole road with real parts: a tiny Java program is compiled here and served as the client
// jar of a fake game version; the player signs in through the fake Microsoft chain; quarn-cli
// installs the version and starts the game on this machine's JDK.

#include <fstream>
#include <future>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/process.hpp"
#include "platform/credentials.hpp"
#include "support/launch_world.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace std::chrono_literals;

namespace {

struct CliResult {
  int status = -1;
  std::vector<Json> lines;  // events, then the reply
  std::string last;         // the reply line as printed
};

struct World : test::LaunchWorld {
  CliResult cli(const std::string& command, const Json& args = Json::object()) {
    ProcessOptions o;
    o.program = std::filesystem::path(QUARN_BINARY_DIR) / "quarn-cli";
    o.args = {"invoke", command, to_compact(args)};
    o.env["XDG_DATA_HOME"] = xdg.string();
    auto r = run_process(o, 300s);
    EXPECT_TRUE(r);
    CliResult out;
    out.status = r->status.code.value_or(-1);
    std::istringstream in(r->out);
    for (std::string line; std::getline(in, line);) {
      out.last = line;
      auto text = line.starts_with("ERR ") ? line.substr(4) : line;
      auto parsed = parse_json(text);
      EXPECT_TRUE(parsed) << line;
      if (parsed) out.lines.push_back(*parsed);
    }
    EXPECT_EQ(r->out.find("token"), std::string::npos) << "no token on the output";
    return out;
  }

  std::vector<Json> events(const CliResult& r, const std::string& name) {
    std::vector<Json> out;
    for (const auto& l : r.lines)
      if (l.is_object() && l.value("event", "") == name) out.push_back(l["payload"]);
    return out;
  }
};

TEST(LaunchEndToEnd, SignInInstallAndPlayOnTheRealJvm) {
  World w;
  auto uuid = w.sign_in();
  auto created = w.cli("create_instance", {{"name", "Real Game"}, {"versionId", std::string(test::kWorldVersion)}});
  ASSERT_EQ(created.status, 0) << created.last;
  auto id = created.lines.back()["id"].get<std::string>();

  auto launched = w.cli("launch_instance", {{"instanceId", id}, {"server", nullptr}});
  ASSERT_EQ(launched.status, 0) << launched.last;
  EXPECT_EQ(launched.last, "null");

  // Progress of the install, in the order of its stages.
  std::vector<std::string> stages;
  for (const auto& p : w.events(launched, "install:progress")) {
    EXPECT_EQ(p["instance_id"], id);
    if (stages.empty() || stages.back() != p["stage"]) stages.push_back(p["stage"].get<std::string>());
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"manifest", "client", "libraries", "assets"}));

  // The game's own output, with the identity the command line passed.
  std::vector<std::string> out_lines;
  for (const auto& p : w.events(launched, "game:log"))
    if (p["stream"] == "stdout") out_lines.push_back(p["line"].get<std::string>());
  ASSERT_EQ(out_lines.size(), 2u);
  EXPECT_EQ(out_lines[0], "game started in " + id);
  EXPECT_EQ(out_lines[1], "player " + w.auth.player_name() + " " + uuid);
  auto exits = w.events(launched, "game:exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(to_compact(exits[0]), R"({"instance_id":")" + id + R"(","code":7})");

  auto listed = w.cli("list_instances");
  EXPECT_FALSE(listed.lines.back()[0]["last_played"].is_null());

  // A second launch finds everything installed.
  w.game_server.reset_log();
  auto again = w.cli("launch_instance", {{"instanceId", id}});
  ASSERT_EQ(again.status, 0) << again.last;
  EXPECT_EQ(w.game_server.request_count(), 0u);
  auto ready = w.events(again, "install:progress");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0]["stage"], "ready");
}

TEST(LaunchEndToEnd, RefusalsBeforeAnyWork) {
  World w;
  auto no_account = w.cli("launch_instance", {{"instanceId", "0000000f-0000-4000-8000-000000000000"}});
  EXPECT_EQ(no_account.last, R"(ERR "instance not found: 0000000f-0000-4000-8000-000000000000")");
  auto created = w.cli("create_instance", {{"name", "X"}, {"versionId", std::string(test::kWorldVersion)}});
  auto id = created.lines.back()["id"].get<std::string>();
  auto unsigned_in = w.cli("launch_instance", {{"instanceId", id}});
  EXPECT_EQ(unsigned_in.last, R"(ERR "no account selected")");
  EXPECT_TRUE(w.events(unsigned_in, "install:progress").empty());
  EXPECT_EQ(w.game_server.request_count(), 0u);
  auto bad_host = w.cli("launch_instance", {{"instanceId", id}, {"server", {{"host", "-XX:+Evil"}, {"port", 25565}}}});
  EXPECT_EQ(bad_host.last, R"(ERR "invalid server address: -XX:+Evil")");
}

// An account whose tokens left the keyring (a removal cut off before it wrote accounts.json)
// never plays with an empty token: the launch is refused before any install and says why.
TEST(LaunchEndToEnd, AnAccountWithoutItsTokensNeverStartsTheGame) {
  World w;
  auto uuid = w.sign_in();
  auto created = w.cli("create_instance", {{"name", "X"}, {"versionId", std::string(test::kWorldVersion)}});
  auto id = created.lines.back()["id"].get<std::string>();
  ASSERT_TRUE(platform::delete_credential("QuarnLauncher", uuid + ":mc_access_token"));

  auto refused = w.cli("launch_instance", {{"instanceId", id}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.last,
            "ERR \"auth: account " + w.auth.player_name() + " needs a new sign-in: its credentials are missing\"");
  EXPECT_TRUE(w.events(refused, "install:progress").empty());
  EXPECT_TRUE(w.events(refused, "game:log").empty());
  EXPECT_EQ(w.game_server.request_count(), 0u);
  EXPECT_TRUE(platform::delete_credential("QuarnLauncher", uuid + ":ms_refresh_token"));
}

// stop_instance in the same process as the launch: the waiting game ends and reports code 1.
TEST(LaunchEndToEnd, StopEndsAWaitingGame) {
  World w;
  w.sign_in();
  auto created = w.cli("create_instance", {{"name", "Waiter"}, {"versionId", std::string(test::kWorldVersion)}});
  auto id = created.lines.back()["id"].get<std::string>();

  auto state = test::run_task(AppState::create(w.root));
  ASSERT_TRUE(state) << state.error();
  auto handle = std::make_shared<test::RecordingHandle>();
  auto call = [&](std::string name, Json args) {
    return World::call(*state, std::move(name), std::move(args), handle);
  };
  std::filesystem::create_directories(w.root / "instances" / id);
  std::ofstream(w.root / "instances" / id / "wait-for-stop") << "";
  auto reply = call("launch_instance", Json{{"instanceId", id}});
  ASSERT_TRUE(reply.ok) << reply.json;
  ASSERT_TRUE(handle->wait_until([](const auto& evs) {
    for (const auto& e : evs)
      if (e.name == "game:log" && e.payload["line"] == "waiting") return true;
    return false;
  }));
  EXPECT_TRUE(handle->payloads("game:exit").empty());
  auto stopped = call("stop_instance", Json{{"instanceId", id}});
  EXPECT_EQ(stopped.json, "null");
  ASSERT_TRUE(handle->wait_for_event("game:exit", 30s));
  EXPECT_EQ(handle->payloads("game:exit").at(0)["code"], 1);
}

// Two launches of one instance at once start one game; a launch while it runs is refused, and
// Stop ends that one game. A failed launch leaves no hold on the instance.
TEST(LaunchEndToEnd, OneGameAtATimeForAnInstance) {
  World w;
  w.sign_in();
  auto created = w.cli("create_instance", {{"name", "Once"}, {"versionId", std::string(test::kWorldVersion)}});
  auto id = created.lines.back()["id"].get<std::string>();
  auto state = test::run_task(AppState::create(w.root));
  ASSERT_TRUE(state) << state.error();
  std::filesystem::create_directories(w.root / "instances" / id);
  std::ofstream(w.root / "instances" / id / "wait-for-stop") << "";
  auto handle = std::make_shared<test::RecordingHandle>();
  auto call = [&](std::string name, Json args) {
    return World::call(*state, std::move(name), std::move(args), handle);
  };
  const auto refused = Json("instance is already running: " + id).dump();

  auto first = std::async(std::launch::async, [&] { return call("launch_instance", Json{{"instanceId", id}}); });
  auto second = std::async(std::launch::async, [&] { return call("launch_instance", Json{{"instanceId", id}}); });
  auto a = first.get(), b = second.get();
  EXPECT_NE(a.ok, b.ok) << a.json << " " << b.json;
  EXPECT_EQ((a.ok ? b : a).json, refused);
  ASSERT_TRUE(handle->wait_until([](const auto& evs) {
    for (const auto& e : evs)
      if (e.name == "game:log" && e.payload["line"] == "waiting") return true;
    return false;
  }));
  auto third = call("launch_instance", Json{{"instanceId", id}});
  EXPECT_FALSE(third.ok);
  EXPECT_EQ(third.json, refused);

  EXPECT_EQ(call("stop_instance", Json{{"instanceId", id}}).json, "null");
  ASSERT_TRUE(handle->wait_for_event("game:exit", 30s));
  std::size_t started = 0;
  for (const auto& p : handle->payloads("game:log"))
    if (p["line"] == "waiting") ++started;
  EXPECT_EQ(started, 1u);
  EXPECT_EQ(handle->payloads("game:exit").size(), 1u);

  // After the end, and after a launch that failed, the instance can be started again.
  std::filesystem::remove(w.root / "instances" / id / "wait-for-stop");
  auto bad_host = call("launch_instance", Json{{"instanceId", id}, {"server", {{"host", "-x"}, {"port", 1}}}});
  EXPECT_FALSE(bad_host.ok);
  const std::string nope = "0000000f-0000-4000-8000-000000000000";
  EXPECT_EQ(call("launch_instance", Json{{"instanceId", nope}}).json, Json("instance not found: " + nope).dump());
  auto again = call("launch_instance", Json{{"instanceId", id}});
  EXPECT_TRUE(again.ok) << again.json;
}

// instances.json cannot be written after the start: the game runs, so the launch succeeds (the
// failed note of the start time is logged), and the game stays reachable (output, stop, exit).
TEST(LaunchEndToEnd, AFailedRecordLeavesTheGameRunningAndStoppable) {
  World w;
  w.sign_in();
  auto created = w.cli("create_instance", {{"name", "Unsaved"}, {"versionId", std::string(test::kWorldVersion)}});
  auto id = created.lines.back()["id"].get<std::string>();
  auto state = test::run_task(AppState::create(w.root));
  ASSERT_TRUE(state) << state.error();
  std::filesystem::remove(w.root / "instances.json");
  std::filesystem::create_directories(w.root / "instances.json" / "blocked");
  std::filesystem::create_directories(w.root / "instances" / id);
  std::ofstream(w.root / "instances" / id / "wait-for-stop") << "";

  auto handle = std::make_shared<test::RecordingHandle>();
  auto call = [&](std::string name, Json args) {
    return World::call(*state, std::move(name), std::move(args), handle);
  };
  auto reply = call("launch_instance", Json{{"instanceId", id}});
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "null");
  // Memory holds what the file holds: no start time that the next save would write.
  auto listed = parse_json(call("list_instances", Json::object()).json).value();
  EXPECT_TRUE(listed.at(0)["last_played"].is_null()) << listed;
  ASSERT_TRUE(handle->wait_until([](const auto& evs) {
    for (const auto& e : evs)
      if (e.name == "game:log" && e.payload["line"] == "waiting") return true;
    return false;
  }));
  EXPECT_EQ(call("stop_instance", Json{{"instanceId", id}}).json, "null");
  ASSERT_TRUE(handle->wait_for_event("game:exit", 30s));
  EXPECT_EQ(handle->payloads("game:exit").at(0)["code"], 1);
}

}  // namespace

// The instance named "Hardcore Server" gets its pack from the maker's server before each start;
// a broken manifest never stops the launch.
TEST(LaunchEndToEnd, TheHardcoreInstanceGetsItsPackBeforeTheGameStarts) {
  World w;
  w.sign_in();
  std::string jar = "hardcore mod bytes";
  w.game_server.serve("/jars/hc.jar", jar);
  w.game_server.serve("/hardcore-mods/manifest.json",
                      Json{{"mods", Json::array({{{"file", "hc-1.0+1.21.jar"},
                                                  {"url", "https://download.maker.test/jars/hc.jar"},
                                                  {"sha1", sha1_hex(jar)}}})}}
                          .dump(),
                      "application/json");
  w.config["download_server"] = "https://download.maker.test";
  w.point_at({{"https://download.maker.test", w.game_server.origin()}});
  auto created =
      w.cli("create_instance", {{"name", "Hardcore Server"}, {"versionId", std::string(test::kWorldVersion)}});
  auto id = created.lines.back()["id"].get<std::string>();
  auto mods = w.root / "instances" / id / "mods";
  std::filesystem::create_directories(mods);
  std::ofstream(mods / "frostiful-2.jar") << "conflict";

  auto launched = w.cli("launch_instance", {{"instanceId", id}});
  ASSERT_EQ(launched.status, 0) << launched.last;
  EXPECT_EQ(read_file(mods / "hc-1.0+1.21.jar").value_or(""), jar);
  EXPECT_TRUE(std::filesystem::exists(mods / "frostiful-2.jar.disabled-konflikt"));
  EXPECT_EQ(w.events(launched, "game:exit").size(), 1u);

  w.game_server.serve("/hardcore-mods/manifest.json", "not a manifest", "application/json");
  auto again = w.cli("launch_instance", {{"instanceId", id}});
  ASSERT_EQ(again.status, 0) << again.last;
  EXPECT_EQ(w.events(again, "game:exit").size(), 1u);
}
