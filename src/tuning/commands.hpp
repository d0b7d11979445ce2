#pragma once
// The tuning commands and the writers of their results. GPU detection and the access check are
// answered at once on the thread that receives the call, without a task and without the stores.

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
Json to_reply_json(const RevertUltraBoostResult& v);
Json to_reply_json(const HardcoreInstallResult& v);
Json to_reply_json(const MegaBoostResult& v);

Task<Result<std::vector<ResourceEntry>>> tuning_list_resourcepacks_command(std::string instance_id,
                                                                           const AppState& state);
Task<Status> tuning_set_resourcepack_enabled_command(std::string instance_id, std::string filename, bool enabled,
                                                     const AppState& state);
Task<Result<std::uint64_t>> tuning_disable_all_resourcepacks_command(std::string instance_id, const AppState& state);
Task<Result<ModrinthInstallReport>> fps_boost_command(std::string instance_id, AppHandlePtr events,
                                                      const AppState& state);

// tuning_check_password: the password against "tuning_access_code" of launcher-config.json.
bool tuning_check_password(std::string_view password, const AppState& state);

}  // namespace quarn
