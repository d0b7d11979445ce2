#pragma once
// The games started by this launcher run, by instance id. Nothing of it survives a restart.

#include <map>
#include <memory>
#include <string>

namespace quarn {

struct GameProcess;  // defined with the launch pipeline

using RunningGames = std::map<std::string, std::shared_ptr<GameProcess>>;

}  // namespace quarn
