#pragma once
// The games started by this launcher run, by instance id. Nothing of it survives a restart.

#include <map>
#include <memory>
#include <string>

namespace quarn {

struct GameProcess;  // defined with the launch pipeline

// An entry without a game holds the place of a launch under way (see launch_instance).
using RunningGames = std::map<std::string, std::shared_ptr<GameProcess>>;

}  // namespace quarn
