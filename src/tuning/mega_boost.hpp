#pragma once
// The mega boost: the loader's performance mods from the catalogue (Nvidium first on a card with
// mesh shaders under Fabric or Quilt), its configuration when it came, then the ultra boost's
// option, Sodium and GPU steps and the switching off of conflicting mods. The launch-flag setting
// is the caller's.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "tuning/gpu.hpp"
#include "tuning/results.hpp"

namespace quarn {

inline constexpr std::string_view kMegaBoostNeedsLoader =
    "Mega-Boost braucht einen Mod-Loader. Wechsle zu Fabric/Quilt/NeoForge/Forge.";
inline constexpr std::string_view NVIDIUM_PROPERTIES = "translucency-sort = true\nbfs = true\n";

// Holds the instance store only to copy the instance. `detect` names the graphics card (it
// blocks; it runs on the blocking pool).
Task<Result<MegaBoostResult>> mega_boost(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                         Locked<InstanceStore>& instances, std::string instance_id,
                                         std::function<GpuInfo()> detect);

}  // namespace quarn
