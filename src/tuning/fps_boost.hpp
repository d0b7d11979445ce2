#pragma once
// The performance mods per loader and the one-click FPS boost that installs them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "mods/modrinth_install.hpp"

namespace quarn {

struct PerformanceModList {
  std::string_view loader;        // the catalogue's loader name
  std::vector<std::string> mods;  // project slugs in installation order
};

// A fresh list the caller owns; none for vanilla.
std::optional<PerformanceModList> performance_mods_for_loader(Loader loader);

inline constexpr std::string_view kFpsBoostNeedsLoader =
    "FPS-Boost braucht einen Mod-Loader. Wechsle zu Fabric/Quilt/NeoForge/Forge.";

// Holds the instance store only to copy the instance. Fails only for an unknown instance or a
// vanilla one (before any request or event); every per-mod problem is in the report. `cancel`
// (may be null) ends the run as install_modrinth_projects says.
Task<Result<ModrinthInstallReport>> fps_boost(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                              Locked<InstanceStore>& instances, std::string instance_id,
                                              CancelSignalPtr cancel);

}  // namespace quarn
