#pragma once
// What a mod loader adds to a game's command line. Stored per game version and loader kind.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

struct LoaderProfile {
  std::string loader_version;
  std::string main_class;
  // (library key, jar path) in class-path order.
  std::vector<std::pair<std::string, std::filesystem::path>> library_entries;
  std::vector<std::string> extra_game_args;
  std::vector<std::string> extra_jvm_args;
  // Replaces the game's own client jar on the class path when set.
  std::optional<std::filesystem::path> client_jar_override;
};

}  // namespace quarn
