#include "support/launch_world.hpp"

#include <fstream>
#include <future>
#include <stdexcept>

#include "commands/dispatcher.hpp"
#include "core/atomic_file.hpp"
#include "core/process.hpp"
#include "support/fake_services.hpp"

namespace quarn::test {

namespace {

const char* kGameSource = R"(
public class Main {
  public static void main(String[] args) throws Exception {
    String name = "?", uuid = "?";
    for (int i = 0; i + 1 < args.length; i++) {
      if (args[i].equals("--username")) name = args[i + 1];
      if (args[i].equals("--uuid")) uuid = args[i + 1];
    }
    System.out.println("game started in " + new java.io.File(".").getCanonicalFile().getName());
    System.out.println("player " + name + " " + uuid);
    System.err.println("a line on stderr");
    if (new java.io.File("wait-for-stop").exists()) { System.out.println("waiting"); Thread.sleep(120000); }
    System.exit(7);
  }
}
)";

void run(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  ProcessOptions o;
  o.program = argv[0];
  o.search_path = true;
  o.args.assign(argv.begin() + 1, argv.end());
  o.cwd = cwd;
  auto r = run_process(o, std::chrono::seconds(120));
  if (!r || r->status.code != 0) throw std::runtime_error(argv[0] + ": " + (r ? r->err : display_app_error(r.error())));
}

}  // namespace

std::string build_game_jar(const std::filesystem::path& work) { return build_game_jar(work, kGameSource); }

std::string build_game_jar(const std::filesystem::path& work, std::string_view java_source) {
  std::filesystem::create_directories(work);
  std::ofstream(work / "Main.java") << java_source;
  run({"javac", "--release", "17", "Main.java"}, work);
  run({"jar", "cf", "game.jar", "Main.class"}, work);
  return *read_file(work / "game.jar");
}

LaunchWorld::LaunchWorld(std::string version_id) : LaunchWorld(std::move(version_id), kGameSource) {}

LaunchWorld::LaunchWorld(std::string version_id, std::string game_source) {
  quarn::testing::FakeGameSpec spec;
  spec.id = std::move(version_id);
  spec.main_class = "Main";
  spec.libraries = 2;
  spec.assets = 120;
  spec.client_jar = build_game_jar(dir / "game-src", game_source);
  game_jar = dir / "game-src" / "game.jar";
  spec.java_version = Json{{"component", "java-runtime-gamma"}, {"majorVersion", 17}};
  spec.arguments = Json{{"game", Json::array({"--username", "${auth_player_name}", "--uuid", "${auth_uuid}",
                                              "--accessToken", "${auth_access_token}"})},
                        {"jvm", Json::array()}};
  game = quarn::testing::make_fake_game(spec);
  quarn::testing::publish(game_server, game);
  quarn::testing::publish_manifest(game_server, quarn::testing::make_manifest({&game}));

  config = quarn::testing::game_services_config(game_server);
  point_at(auth.launcher_config()["origin_overrides"]);
}

void LaunchWorld::point_at(const Json& origin_overrides) {
  for (const auto& [from, to] : origin_overrides.items()) config["origin_overrides"][from] = to;
  quarn::testing::write_launcher_config(root, config);
}

std::string LaunchWorld::sign_in() {
  auth.set_pending_polls(1);
  auto state = run_task(AppState::create(root));
  if (!state) throw std::runtime_error(state.error());
  if (auto start = call(*state, "auth_start", Json::object()); !start.ok) throw std::runtime_error(start.json);
  if (auto pending = call(*state, "auth_poll", Json::object()); pending.json != "null")
    throw std::runtime_error("expected a pending sign-in: " + pending.json);
  auto done = call(*state, "auth_poll", Json::object());
  if (!done.ok) throw std::runtime_error(done.json);
  return parse_json(done.json)->at("uuid").get<std::string>();
}

CommandReply LaunchWorld::call(const AppState& state, std::string name, Json args, AppHandlePtr handle) {
  std::promise<CommandReply> done;
  auto f = done.get_future();
  CommandRequest req;
  req.name = std::move(name);
  req.args = std::move(args);
  req.handle = std::move(handle);
  req.reply = [&done](CommandReply r) { done.set_value(std::move(r)); };
  if (!dispatch_command(std::move(req), state)) throw std::runtime_error("command not handled");
  return f.get();
}

}  // namespace quarn::test
