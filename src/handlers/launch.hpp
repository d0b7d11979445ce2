#pragma once
// launch_instance and stop_instance: from the play button to a running game, and back.

#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "core/app_handle.hpp"
#include "core/runtime.hpp"
#include "launch/join_server.hpp"

namespace quarn {

// Answers once the game has started and is registered; never waits for the game. While the
// instance is being started or its game runs, a further launch is refused before any other
// work: "instance is already running: <id>".
Task<Status> launch_instance(std::string instance_id, std::optional<JoinServer> server, AppHandlePtr handle,
                             const AppState& state);

// Ends the instance's game, if one runs; never fails.
Task<Status> stop_instance(std::string instance_id, const AppState& state);

}  // namespace quarn
