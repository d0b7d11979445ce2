// The world of bench/launch_cold.sh: a data root wired to loopback fake services, a signed-in
// player and an installed instance of a real game (a tiny Java program). Prints
//   xdg <XDG_DATA_HOME to use>
//   instance <instance id>
//   game <file>      the game's command line as the launcher started it: its folder, then
//                    each argument, NUL-separated
//   ready
// and keeps the services up until its standard input closes. Needs a D-Bus session with an
// unlocked keyring (the player's tokens go there).

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "support/launch_world.hpp"

using namespace quarn;
namespace fs = std::filesystem;

namespace {

// The java process this program started: a child whose program is named java.
std::optional<int> game_child() {
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    auto close = line.rfind(')');
    auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && comm == "java") return std::stoi(e.path().filename().string());
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: launch_world OUT_FILE\n";
    return 2;
  }
  try {
    test::LaunchWorld world;
    world.sign_in();
    std::string id;
    {
      auto state = test::run_task(AppState::create(world.root));
      if (!state) throw std::runtime_error(state.error());
      auto created = test::LaunchWorld::call(*state, "create_instance",
                                             Json{{"name", "Bench"}, {"versionId", std::string(test::kWorldVersion)}});
      id = parse_json(created.json)->at("id").get<std::string>();
      const fs::path folder = world.root / "instances" / id;
      fs::create_directories(folder);
      std::ofstream(folder / "wait-for-stop") << "";

      // The first launch installs the version; the game then waits, so its command line can be read.
      auto handle = std::make_shared<test::RecordingHandle>();
      auto reply = test::LaunchWorld::call(*state, "launch_instance", Json{{"instanceId", id}}, handle);
      if (!reply.ok) throw std::runtime_error(reply.json);
      handle->wait_until([](const auto& evs) {
        for (const auto& e : evs)
          if (e.name == "game:log" && e.payload["line"] == "waiting") return true;
        return false;
      });
      auto pid = game_child();
      if (!pid) throw std::runtime_error("the game's process was not found");
      std::ifstream cmdline("/proc/" + std::to_string(*pid) + "/cmdline", std::ios::binary);
      std::string args((std::istreambuf_iterator<char>(cmdline)), {});
      auto cwd = fs::read_symlink("/proc/" + std::to_string(*pid) + "/cwd");
      std::ofstream(argv[1], std::ios::binary) << cwd.string() << '\0' << args;
      ::kill(*pid, SIGKILL);
      handle->wait_for_event("game:exit");
      fs::remove(folder / "wait-for-stop");
    }
    std::cout << "xdg " << world.xdg.string() << "\ninstance " << id << "\ngame " << argv[1] << "\nready" << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "launch_world: " << e.what() << "\n";
    return 1;
  }
}
