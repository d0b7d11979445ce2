#pragma once
// The game's public services. Each can be pointed elsewhere through launcher-config.json's
// origin_overrides; published documents name older hosts too, which are listed for that reason.

#include <array>
#include <string>
#include <string_view>

namespace quarn::endpoints {

inline constexpr std::string_view kVersionMetaOrigin = "https://piston-meta.mojang.com";
inline constexpr std::string_view kVersionManifestPath = "/mc/game/version_manifest_v2.json";
inline constexpr std::string_view kDataOrigin = "https://piston-data.mojang.com";
inline constexpr std::string_view kLibrariesOrigin = "https://libraries.minecraft.net";
inline constexpr std::string_view kAssetObjectsOrigin = "https://resources.download.minecraft.net";

// Every origin that the game's metadata or its documents point at.
inline constexpr std::array<std::string_view, 6> kGameOrigins = {
    kVersionMetaOrigin,
    kDataOrigin,
    kLibrariesOrigin,
    kAssetObjectsOrigin,
    "https://launchermeta.mojang.com",
    "https://launcher.mojang.com",
};

inline std::string version_manifest_url() {
  return std::string(kVersionMetaOrigin) + std::string(kVersionManifestPath);
}

}  // namespace quarn::endpoints
