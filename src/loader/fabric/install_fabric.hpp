#pragma once
// Fabric: the first stable loader of the Fabric meta service, its launch profile for the game
// version and its libraries. The result is kept in versions/<game version>-fabric/fabric-version.json.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loader/meta_install.hpp"

namespace quarn {

inline constexpr std::string_view kFabricMainClass = "net.fabricmc.loader.impl.launch.knot.KnotClient";

const MetaLoaderKind& fabric_kind();

// The version of the first entry marked stable, in the order served.
std::optional<std::string> first_stable_fabric_version(const std::vector<MetaLoaderEntry>& entries);

// (relative library path, download URL) on the library's own repository or the Fabric maven.
Result<std::pair<std::string, std::string>> fabric_maven_url(std::string_view name,
                                                             const std::optional<std::string>& base);

Task<Result<LoaderProfile>> install_fabric(std::shared_ptr<HttpClient> http, std::filesystem::path root,
                                           std::string version_id, ProgressReporter reporter);

}  // namespace quarn
