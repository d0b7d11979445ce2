#include "handlers/launch.hpp"

#include "launch/game_process.hpp"
#include "launch/launch_instance.hpp"

namespace quarn {

Task<Status> launch_instance(std::string instance_id, std::optional<JoinServer> server, AppHandlePtr handle,
                             const AppState& state) {
  LaunchServices services{
      .http = state.http,
      .root = *state.root,
      .accounts = state.accounts.get(),
      .instances = state.instances.get(),
      .settings = state.settings.get(),
      .running = state.running,
      .maker =
          MakerServerConfig{state.config->download_server.value_or(""), state.config->client_mod_sha1.value_or("")},
      .download_server = state.config->download_server,
  };
  co_return co_await launch_instance_game(services, std::move(instance_id), std::move(server), std::move(handle));
}

Task<Status> stop_instance(std::string instance_id, const AppState& state) {
  co_await stop_game(*state.running, instance_id);
  co_return Status{};
}

}  // namespace quarn
