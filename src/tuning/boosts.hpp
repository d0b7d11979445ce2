#pragma once
// The tuning page's operations that change files and then a stored flag: PvP settings and boost,
// the ultra and mega boosts (which switch the extra launch flags off), the two launch-flag
// settings, and the lag-fix bundle for a stored instance.

#include <filesystem>
#include <functional>
#include <string>

#include "core/app_handle.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "settings/settings.hpp"
#include "tuning/gpu.hpp"
#include "tuning/results.hpp"

namespace quarn {

// PvP settings and boost: the files first, then the instance's flag under the store lock (an id
// that is not in the store changes files only).
Task<Result<bool>> switch_pvp_settings(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                       std::string instance_id, bool enable);
Task<Result<PvpBoostResult>> switch_pvp_boost(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                              std::string instance_id, bool enable);

// The ultra boost and its revert; both leave the extra launch flags switched off.
Task<Result<UltraBoostResult>> run_ultra_boost(const std::filesystem::path& root, Locked<AppSettings>& settings,
                                               std::string instance_id);
Task<Result<RevertUltraBoostResult>> run_revert_ultra_boost(const std::filesystem::path& root,
                                                            Locked<AppSettings>& settings, std::string instance_id);

// The mega boost (mega_boost), then the extra launch flags switched off.
Task<Result<MegaBoostResult>> run_mega_boost(AppHandlePtr events, HttpClient& http, const std::filesystem::path& root,
                                             Locked<InstanceStore>& instances, Locked<AppSettings>& settings,
                                             std::string instance_id, std::function<GpuInfo()> detect);

// One launch-flag setting, written under the settings lock; a failed write leaves the stored value
// in force.
Task<Status> set_settings_flag(const std::filesystem::path& root, Locked<AppSettings>& settings,
                               bool AppSettings::* flag, bool value);

// The lag-fix bundle into the stored instance with this id. Errors: "instance <id> not found",
// and those of install_lag_fix.
Task<Result<LagFixResult>> install_lag_fix_for(HttpClient& http, const std::filesystem::path& root,
                                               Locked<InstanceStore>& instances, std::string instance_id,
                                               CancelSignalPtr cancel);

}  // namespace quarn
