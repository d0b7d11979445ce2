#pragma once
// What a mod loader adds to a game's command line, stored per game version and loader kind as a
// small JSON file in the loader's folder under versions/. The file is a cache: anything wrong
// with it means "install again", never an error.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/runtime.hpp"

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

  bool operator==(const LoaderProfile&) const = default;
};

// The file name Quilt, Forge and NeoForge store their profile under (Fabric: "fabric-version.json").
inline constexpr std::string_view kLoaderProfileFile = "loader-profile.json";

// The stored form: all six keys in field order, pretty JSON with a two-space indent.
// Fails only for a path that is not valid Unicode text.
Result<std::string> serialize_loader_profile(const LoaderProfile& profile);

// The stored form back: unknown keys skipped; a repeated key, a missing required key, a value of
// the wrong type, a library entry that is not exactly two strings or an unusable main class
// refuse the text (Json).
Result<LoaderProfile> deserialize_loader_profile(std::string_view text);

// The stored profile when the file exists, reads, parses and every library path exists.
Task<std::optional<LoaderProfile>> read_stored_profile(std::filesystem::path file);

// read_stored_profile on <loader_dir>/loader-profile.json, and a recorded client jar override
// must exist as well.
Task<std::optional<LoaderProfile>> read_loader_profile(std::filesystem::path loader_dir);

// Writes the profile (atomically); any failure is logged and otherwise ignored, since the caller
// goes on with the profile it holds.
Task<void> store_loader_profile(std::filesystem::path file, LoaderProfile profile);

// A main class the JVM takes as a class name and nothing else: dot-separated Java identifiers
// (ASCII letters, digits, "_" and "$", not starting with a digit). An empty name or one that
// starts with "-" or "@" would be read as an option or an argument file.
bool is_valid_main_class(std::string_view name);

}  // namespace quarn
