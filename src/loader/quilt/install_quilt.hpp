#pragma once
// Quilt: the Fabric road with the Quilt meta service (version 3), its own version choice and its
// maven. The result is kept in versions/<game version>-quilt/loader-profile.json.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loader/meta_install.hpp"

namespace quarn {

inline constexpr std::string_view kQuiltMainClass = "org.quiltmc.loader.impl.launch.knot.KnotClient";

const MetaLoaderKind& quilt_kind();

// The first version, in the order served, that contains neither "beta" nor "pre" (case-sensitive).
std::optional<std::string> first_stable_quilt_version(const std::vector<MetaLoaderEntry>& entries);

// (relative library path, download URL) on the library's own repository or the Quilt release
// repository.
Result<std::pair<std::string, std::string>> quilt_maven_url(std::string_view name,
                                                            const std::optional<std::string>& base);

Task<Result<LoaderProfile>> install_quilt(std::shared_ptr<HttpClient> http, std::filesystem::path root,
                                          std::string version_id, ProgressReporter reporter);

}  // namespace quarn
