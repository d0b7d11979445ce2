#pragma once
// From the play button to a running game: the version, the maker's client mod and the special
// instances' files, Java, the loader, then the game process, registered as running.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "auth/store/account_store.hpp"
#include "core/app_handle.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "launch/client_mod.hpp"
#include "launch/join_server.hpp"
#include "launch/running_games.hpp"
#include "settings/settings.hpp"

namespace quarn {

// What a launch reads and changes. The stores are the application's; none is held across the
// installs.
struct LaunchServices {
  std::shared_ptr<HttpClient> http;
  std::filesystem::path root;
  Locked<AccountStore>* accounts = nullptr;
  Locked<InstanceStore>* instances = nullptr;
  Locked<AppSettings>* settings = nullptr;
  std::shared_ptr<Locked<RunningGames>> running;
  // The maker's client mod (launcher-config.json).
  MakerServerConfig maker;
  // The maker's server base for the special instances' files, when one is set.
  std::optional<std::string> download_server;
};

// Answers once the game has started and is registered; never waits for the game. A failed save
// of last_played is the result, but the game that runs stays registered.
// While the instance is being started or its game runs, a further launch is refused before any
// other work: "instance is already running: <id>".
Task<Status> launch_instance_game(const LaunchServices& services, std::string instance_id,
                                  std::optional<JoinServer> server, AppHandlePtr handle);

}  // namespace quarn
