#pragma once
// PvP settings (forced options with a backup of the player's own file) and the PvP boost, which
// renames a fixed family of mods out of the way and back.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "tuning/results.hpp"

namespace quarn {

extern const std::vector<std::string_view> PVP_BOOST_MOD_MARKERS;

inline constexpr std::string_view kPvpBackupName = "options.txt.quarn-pvp.bak";

// With `disable` renames active jars whose lower-cased name holds a marker to "<stem>.jar.disabled";
// otherwise renames such disabled jars back. When a target name is taken (a jar and its disabled
// copy both present), nothing is renamed and the Io error names both files. Creates the mods
// folder when it is missing. Blocking.
Result<PvpBoostResult> toggle_boost_conflicting_mods(const std::filesystem::path& root, std::string_view instance_id,
                                                     bool disable);

// The file half of `set_pvp_settings`: enabling keeps the first backup and forces the PvP options,
// disabling restores the backup. Returns the applied state. Blocking.
Result<bool> apply_pvp_settings_files(const std::filesystem::path& instance_dir, bool enable);

}  // namespace quarn
