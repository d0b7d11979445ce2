#pragma once
// Forge and NeoForge: which build a game version gets (Forge's promotions, NeoForge's versions
// list), where its installer is, and the launch step that installs it when the stored profile
// is not ready.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "core/progress.hpp"
#include "loader/loader_profile.hpp"

namespace quarn {

// "promos" of the Forge promotions document; Json error text on refusal.
JsonResult<std::map<std::string, std::string>> parse_forge_promotions(std::string_view text);
// "versions" of the NeoForge versions document.
JsonResult<std::vector<std::string>> parse_neoforge_versions(std::string_view text);

// "<G>-recommended", else "<G>-latest".
std::optional<std::string> choose_forge_build(const std::map<std::string, std::string>& promos,
                                              std::string_view game_version);

// The NeoForge build line of a game version: "1.N" → "N.0.", "1.N.M" → "N.M.", anything else
// (snapshots) the whole id and ".".
std::string neoforge_build_prefix(std::string_view game_version);

// From the end of the list: the last non-beta build of the line, else its last build.
std::optional<std::string> choose_neoforge_build(const std::vector<std::string>& versions,
                                                 std::string_view game_version);

// Installer addresses; the build texts go in as encoded path segments.
std::string forge_installer_url(std::string_view loader_version);
std::string neoforge_installer_url(std::string_view build);

Task<Result<LoaderProfile>> install_forge(std::shared_ptr<HttpClient> http, std::filesystem::path root,
                                          std::filesystem::path java, std::string version_id,
                                          ProgressReporter reporter);
Task<Result<LoaderProfile>> install_neoforge(std::shared_ptr<HttpClient> http, std::filesystem::path root,
                                             std::filesystem::path java, std::string version_id,
                                             ProgressReporter reporter);

}  // namespace quarn
