#pragma once
// The maker's client mod for Fabric instances of the maker's server version (kMakerServerVersion).
// It can never make a launch fail.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"

namespace quarn {

inline constexpr std::string_view kClientModFile = "quarn-client.jar";

// launcher-config.json: "download_server" (origin + optional path, no trailing slash) and
// "client_mod_sha1" (40 lower-case hex digits). Without both, nothing is fetched.
struct MakerServerConfig {
  std::string download_server;
  std::string client_mod_sha1;
};

// Fetches the client mod into the data root when the copy there does not match the digest, and
// removes copies from the instance's mods folder.
Task<void> apply_client_mod(HttpClient& http, const std::filesystem::path& root, MakerServerConfig config,
                            const Instance& instance);

}  // namespace quarn
