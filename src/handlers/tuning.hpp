#pragma once
// The tuning commands and the writers of their results. The access check is answered at once on
// the thread that receives the call; GPU detection starts programs and so runs as a task on the
// blocking pool.

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "core/app_handle.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"
#include "mods/modrinth_install.hpp"
#include "mods/resources.hpp"
#include "core/json.hpp"
#include "tuning/gpu.hpp"
#include "tuning/results.hpp"

namespace quarn {

Json to_reply_json(const GpuInfo& v);
Json to_reply_json(const LagFixResult& v);
Json to_reply_json(const PvpBoostResult& v);
Json to_reply_json(const UltraBoostResult& v);
Json to_reply_json(const RevertUltraBoostResult& v);
Json to_reply_json(const HardcoreInstallResult& v);
Json to_reply_json(const MegaBoostResult& v);

Task<Result<std::vector<ResourceEntry>>> tuning_list_resourcepacks_command(std::string instance_id,
                                                                           const AppState& state);
Task<Status> tuning_set_resourcepack_enabled_command(std::string instance_id, std::string filename, bool enabled,
                                                     const AppState& state);
Task<Result<std::uint64_t>> tuning_disable_all_resourcepacks_command(std::string instance_id, const AppState& state);
// `job_id`: the id under which cancel_job ends the run (none: it cannot be cancelled).
Task<Result<ModrinthInstallReport>> fps_boost_command(std::string instance_id, std::optional<std::string> job_id,
                                                      AppHandlePtr events, const AppState& state);
// Cancels the FPS boost or lag fix started under `job_id`; false when none runs under it.
Task<Result<bool>> cancel_job(std::string job_id, const AppState& state);

// tuning_check_password: the password against "tuning_access_code" of launcher-config.json.
bool tuning_check_password(std::string_view password, const AppState& state);

Task<Result<GpuInfo>> tuning_detect_gpu(const AppState& state);

// PvP settings and boost: the files first, then the instance's flag under the store lock (an id
// that is not in the store changes files only).
Task<Result<bool>> set_pvp_settings(std::string instance_id, bool enable, const AppState& state);
Task<Result<PvpBoostResult>> tuning_set_pvp_boost(std::string instance_id, bool enable, const AppState& state);

// The ultra boost and its revert; both leave the extra launch flags switched off.
Task<Result<UltraBoostResult>> tuning_ultra_boost(std::string instance_id, const AppState& state);
Task<Result<RevertUltraBoostResult>> tuning_revert_ultra_boost(std::string instance_id, const AppState& state);

// The two launch-flag settings, written under the settings lock; a failed write keeps the new
// value in memory.
Task<Status> tuning_set_dorvo_flags(bool enabled, const AppState& state);
Task<Status> tuning_set_fast_start(bool enabled, const AppState& state);

// The lag-fix bundle into one stored instance.
Task<Result<LagFixResult>> tuning_install_lag_fix(std::string instance_id, std::optional<std::string> job_id,
                                                  const AppState& state);

// The hardcore instance with its pack (install_hardcore_instance).
Task<Result<HardcoreInstallResult>> tuning_install_hardcore(const AppState& state);

// Performance mods (Nvidium first on a mesh-shader card with Fabric or Quilt), then the ultra
// boost's steps.
Task<Result<MegaBoostResult>> tuning_mega_boost(std::string instance_id, AppHandlePtr events, const AppState& state);

}  // namespace quarn
