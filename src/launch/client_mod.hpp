#pragma once
// The maker's own content around a launch: the client mod for Fabric instances of 1.21.4 and
// the hardcore instance's pack. Neither can make a launch fail.

#include "app/app_state.hpp"
#include "instance/instance.hpp"

namespace quarn {

inline constexpr std::string_view kClientModFile = "quarn-client.jar";
inline constexpr std::string_view kHardcoreInstanceName = "Hardcore Server";

// launcher-config.json: "download_server" (origin + optional path, no trailing slash needed) and
// "client_mod_sha1" (40 lower-case hex digits). Without both, nothing is fetched.
struct MakerServerConfig {
  std::string download_server;
  std::string client_mod_sha1;
};
MakerServerConfig maker_server_config(const LauncherConfig& config);

Task<void> apply_client_mod(const AppState& state, const Instance& instance);
Task<void> apply_special_instance(const AppState& state, const Instance& instance);

}  // namespace quarn
