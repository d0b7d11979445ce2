#pragma once
// Installing a game version: its description, client jar, libraries, asset index and asset
// objects, every file verified by SHA-1, reported stage by stage as "install:progress". A
// version is installed when its description and the ".installed-v1" marker are present; the
// marker is written last, so an install that broke off repeats on the next launch and fetches
// only what is missing.

#include <filesystem>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/progress.hpp"
#include "core/runtime.hpp"
#include "versions/meta.hpp"

namespace quarn {

inline constexpr std::string_view kInstalledMarker = ".installed-v1";

// At most this many asset objects are fetched at once.
inline constexpr std::size_t kAssetDownloadsInFlight = 16;

// Installs (or finds installed) the version `version_id` under `root` and returns its parsed
// description. Installs of one version folder run one at a time.
Task<Result<VersionMeta>> install_version(HttpClient& http, std::filesystem::path root, std::string version_id,
                                          ProgressReporter reporter);

}  // namespace quarn
