#pragma once
// The mod loaders' own words in a crash text: what Forge, NeoForge, Fabric and Quilt print when
// a dependency is missing or of the wrong version, when a mod fails while loading, and when a mod
// is installed twice. Each reader takes a line (some also the lines after it) and gives the
// finding it states, or none; analyze_crash_log decides the order.

#include <optional>
#include <span>
#include <string_view>

#include "crash/crash_log.hpp"

namespace quarn::crash {

// The game, Java and the loaders: what the loader itself checks, nothing to fetch as a mod.
bool is_platform_requirement(std::string_view mod_id);

// Forge and NeoForge list unmet dependencies one per line:
//   Mod ID: 'x', Requested by: 'y', Expected range: '[1.0,)', Actual version: '[MISSING]'
// x missing or below its range: x is to fetch. x above the range's upper bound: y is built for
// another game version, so y is the mod to update. x the game or the loader: told in German
// with the version needed.
std::optional<CrashIssue> forge_dependency(std::string_view line);

// Fabric's and Quilt's requirement on the game, Java or a loader ("Mod 'X' (x) 1.0 requires
// version 0.16.1 or later of mod 'Fabric Loader' (fabricloader), but only the wrong version is
// present: 0.15.11!") in the player's words, with the version needed: too old, too new, not
// installed. `phrase` is the text between "requires " and " of ", `present` none when the
// platform is missing. The game or a loader above what a mod asks for means the mod is built for
// another version: that mod (`requester`, at `requester_version`) is the one to update. None for
// an id that is no platform the player knows by name.
std::optional<CrashIssue> fabric_platform_requirement(std::string_view platform_id, std::string_view phrase,
                                                      const std::optional<std::string>& requester,
                                                      const std::optional<std::string>& requester_version,
                                                      const std::optional<std::string>& present);

// NeoForge (and Forge since 1.14, with colour codes) states a requirement on two lines:
//   Mod x requires y 1.2 or above
//   Currently, y is not installed        (or: Currently, y is 1.1)
std::optional<CrashIssue> loader_requirement(std::string_view line, std::string_view next_line);

// Quilt's solver: "Dependency for {… 'a' from …} on b versions [>=1.2] (0 valid options, …)", and
// its older form "Dependency for mod 'a' on b versions [>=1.2] (0 valid options, …)".
std::optional<CrashIssue> quilt_dependency(std::string_view line);

// A mod the loader names as the one that failed: "Failure message: Name (id) has failed to load
// correctly", a "-- Mod loading issue for: id --" section (unless its failure is a requirement,
// which the lines above already explain), Fabric's "Could not execute entrypoint stage 'main'
// due to errors, provided by 'id'!" and "Mod ID: 'x' from mod files: a.jar, b.jar" of a
// duplicate. `lines` are all lines of the text, `at` the one to read.
std::optional<CrashingModIssue> loader_crashing_mod(std::span<const std::string_view> lines, std::size_t at,
                                                    std::span<const ModFile> mods);

// Whether the version lies above the upper bound of a Maven version range ("[1.19,1.20)",
// "[47.2.6,47.2.6]"). Versions compare by their leading dotted numbers; a range without an upper
// bound, or one that cannot be read, has nothing above it.
bool above_range(std::string_view version, std::string_view range);

}  // namespace quarn::crash
