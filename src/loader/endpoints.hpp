#pragma once
// The mod loaders' public services. Each origin can be pointed elsewhere through
// launcher-config.json's origin_overrides, like the game's own services.

#include <array>
#include <string_view>

namespace quarn::loader_endpoints {

inline constexpr std::string_view kFabricMetaOrigin = "https://meta.fabricmc.net";
inline constexpr std::string_view kFabricMavenOrigin = "https://maven.fabricmc.net";
inline constexpr std::string_view kQuiltMetaOrigin = "https://meta.quiltmc.org";
inline constexpr std::string_view kQuiltMavenOrigin = "https://maven.quiltmc.org";
inline constexpr std::string_view kForgeFilesOrigin = "https://files.minecraftforge.net";
inline constexpr std::string_view kForgeMavenOrigin = "https://maven.minecraftforge.net";
inline constexpr std::string_view kNeoForgeMavenOrigin = "https://maven.neoforged.net";

// The default repository of Fabric libraries is the root of its maven host, Quilt's the release
// repository of its host.
inline constexpr std::string_view kFabricMavenBase = "https://maven.fabricmc.net/";
inline constexpr std::string_view kQuiltMavenBase = "https://maven.quiltmc.org/repository/release/";

inline constexpr std::array<std::string_view, 7> kLoaderOrigins = {
    kFabricMetaOrigin, kFabricMavenOrigin, kQuiltMetaOrigin,     kQuiltMavenOrigin,
    kForgeFilesOrigin, kForgeMavenOrigin,  kNeoForgeMavenOrigin,
};

}  // namespace quarn::loader_endpoints
