#pragma once
// PvP settings (forced options with a backup of the player's own file) and the PvP boost, which
// renames a fixed family of mods out of the way and back.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/runtime.hpp"
#include "tuning/results.hpp"

namespace quarn {

extern const std::vector<std::string_view> PVP_BOOST_MOD_MARKERS;

inline constexpr std::string_view kPvpBackupName = "options.txt.quarn-pvp.bak";

// With `disable` renames active jars whose lower-cased name holds a marker to "<stem>.jar.disabled"
// and remembers them in the instance's mod metadata (`boost_disabled`); otherwise renames back only
// the disabled jars it remembers, so that a mod the player switched off stays off. (Before anything
// was ever remembered, every marked disabled jar is renamed back, as boosts of older launchers
// expect.) A jar whose other name is taken (a jar and its disabled copy both present) is left as
// it is and named in `skipped`; the others are renamed. Creates the mods folder when it is missing.
// The record is never behind the folder: switching off records the names before the renames (and
// takes back those that did not happen); switching on renames the mods back off when their record
// cannot be written. Errors: InstanceNotFound, Io (renames done before stay done and recorded),
// Json; a record that cannot be written is the error, with nothing renamed.
Task<Result<PvpBoostResult>> toggle_boost_conflicting_mods(std::filesystem::path root, std::string instance_id,
                                                           bool disable);

// The toggle as the ultra and mega boosts and the revert run it: a rename that fails is logged,
// not returned, since their other steps stand; a record that cannot be written is their failure.
// The answer is the jars it skipped.
Task<Result<std::vector<BoostSkip>>> toggle_mods_for_boost(std::filesystem::path root, std::string instance_id,
                                                           bool disable);

// The file half of `set_pvp_settings`: enabling keeps the first backup and forces the PvP options,
// disabling restores the backup. Returns the applied state. Blocking.
Result<bool> apply_pvp_settings_files(const std::filesystem::path& instance_dir, bool enable);

}  // namespace quarn
