#pragma once
// The ultra boost: the boost option preset, a fixed Sodium options file and the high-performance
// GPU preference for the launcher's Java runtimes; and the file steps of its revert.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "tuning/results.hpp"

namespace quarn {

// The Sodium renderer options the boost writes, byte for byte (584 bytes, no final line feed).
extern const std::string_view SODIUM_OPTIONS_JSON;

// Where the boost keeps the player's own Sodium options (in the config folder) until its revert.
inline constexpr std::string_view kSodiumBackupName = "sodium-options.json.quarn-boost.bak";
// Beside it instead, empty, when the player had no Sodium options of their own before the boost
// (the revert then removes the file).
inline constexpr std::string_view kSodiumNoneMarkerName = "sodium-options.json.quarn-boost.none";

// Every file named exactly "javaw.exe" below `dir`, depth first; never fails.
std::vector<std::filesystem::path> find_javaw_files(const std::filesystem::path& dir);

// The GPU preference for every installed runtime's javaw.exe. False when nothing was written or
// the system has no such setting; the error (`Other`) when the preference store cannot be opened.
Result<bool> set_gpu_preferences(const std::filesystem::path& root);
Result<bool> remove_gpu_preferences(const std::filesystem::path& root);

// The options, Sodium and GPU steps; mods and settings are the callers'. Before the boost's
// Sodium file is written, the first boost records what the player had: their file is kept aside
// as kSodiumBackupName, or kSodiumNoneMarkerName marks that they had none; a record of an earlier
// boost stays as it is. Blocking.
Result<UltraBoostResult> apply_ultra_boost(const std::filesystem::path& root, std::string_view instance_id);

// The file steps of the revert: puts the kept Sodium file back in place of the current one; where
// the player had none, deletes the file (and the marker); without any record deletes the Sodium
// file only when it is the boost's own (one the player wrote stays). Writes the default preset into an existing
// options.txt, removes the GPU preference values. Blocking.
Result<RevertUltraBoostResult> revert_ultra_boost_files(const std::filesystem::path& root,
                                                        std::string_view instance_id);

}  // namespace quarn
