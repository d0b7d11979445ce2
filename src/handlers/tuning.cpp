#include "handlers/tuning.hpp"

#include "handlers/mods.hpp"
#include "tuning/access.hpp"
#include "tuning/boosts.hpp"
#include "tuning/fps_boost.hpp"
#include "tuning/hardcore.hpp"
#include "tuning/resource_packs.hpp"

namespace quarn {

namespace {
Json text_list(const std::vector<std::string>& v) {
  Json list = Json::array();
  for (const auto& s : v) list.push_back(s);
  return list;
}

Json skip_list(const std::vector<BoostSkip>& v) {
  Json list = Json::array();
  for (const auto& s : v) {
    Json j = Json::object();
    j["file"] = s.file;
    j["blocked_by"] = s.blocked_by;
    list.push_back(std::move(j));
  }
  return list;
}
}  // namespace

Json to_reply_json(const GpuInfo& v) {
  Json j = Json::object();
  j["vendor"] = v.vendor;
  j["name"] = v.name;
  j["supports_mesh_shaders"] = v.supports_mesh_shaders;
  return j;
}

Json to_reply_json(const LagFixResult& v) {
  Json j = Json::object();
  j["installed"] = text_list(v.installed);
  j["already_present"] = text_list(v.already_present);
  j["skipped"] = text_list(v.skipped);
  j["errors"] = text_list(v.errors);
  j["failures"] = item_failures_to_json(v.failures);
  return j;
}

Json to_reply_json(const PvpBoostResult& v) {
  Json j = Json::object();
  j["disabled"] = text_list(v.disabled);
  j["enabled"] = text_list(v.enabled);
  j["skipped"] = skip_list(v.skipped);
  return j;
}

Json to_reply_json(const UltraBoostResult& v) {
  Json j = Json::object();
  j["options_written"] = v.options_written;
  j["sodium_written"] = v.sodium_written;
  j["gpu_registry_set"] = v.gpu_registry_set;
  j["dorvo_enabled"] = v.dorvo_enabled;
  j["skipped"] = skip_list(v.skipped);
  return j;
}

Json to_reply_json(const RevertUltraBoostResult& v) {
  Json j = Json::object();
  j["sodium_deleted"] = v.sodium_deleted;
  j["options_reset"] = v.options_reset;
  j["gpu_registry_removed"] = v.gpu_registry_removed;
  j["skipped"] = skip_list(v.skipped);
  return j;
}

Json to_reply_json(const HardcoreInstallResult& v) {
  Json j = Json::object();
  j["instance_id"] = v.instance_id;
  j["installed"] = text_list(v.installed);
  j["already"] = v.already;
  j["disabled"] = text_list(v.disabled);
  j["errors"] = text_list(v.errors);
  j["failures"] = item_failures_to_json(v.failures);
  return j;
}

Json to_reply_json(const MegaBoostResult& v) {
  Json j = Json::object();
  j["gpu"] = to_reply_json(v.gpu);
  j["fps_mods"] = v.fps_mods ? to_reply_json(*v.fps_mods) : Json::object();
  j["nvidium_installed"] = v.nvidium_installed;
  j["ultra_boost"] = to_reply_json(v.ultra_boost);
  return j;
}

bool tuning_check_password(std::string_view password, const AppState& state) {
  return check_tuning_password(password, state.config->tuning_access_code);
}

Task<Result<std::vector<ResourceEntry>>> tuning_list_resourcepacks_command(std::string instance_id,
                                                                           const AppState& state) {
  co_return co_await tuning_list_resourcepacks(*state.root, std::move(instance_id));
}

Task<Status> tuning_set_resourcepack_enabled_command(std::string instance_id, std::string filename, bool enabled,
                                                     const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await tuning_set_resourcepack_enabled(*state.root, std::move(instance_id), std::move(filename), enabled);
}

Task<Result<std::uint64_t>> tuning_disable_all_resourcepacks_command(std::string instance_id, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await tuning_disable_all_resourcepacks(*state.root, std::move(instance_id));
}

Task<Result<ModrinthInstallReport>> fps_boost_command(std::string instance_id, AppHandlePtr events,
                                                      const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await fps_boost(std::move(events), *state.http, *state.root, *state.instances, std::move(instance_id));
}

// ---- PvP, boosts, launch flags ----

Task<Result<bool>> set_pvp_settings(std::string instance_id, bool enable, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await switch_pvp_settings(*state.root, *state.instances, std::move(instance_id), enable);
}

Task<Result<PvpBoostResult>> tuning_set_pvp_boost(std::string instance_id, bool enable, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await switch_pvp_boost(*state.root, *state.instances, std::move(instance_id), enable);
}

Task<Result<UltraBoostResult>> tuning_ultra_boost(std::string instance_id, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await run_ultra_boost(*state.root, *state.settings, std::move(instance_id));
}

Task<Result<RevertUltraBoostResult>> tuning_revert_ultra_boost(std::string instance_id, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await run_revert_ultra_boost(*state.root, *state.settings, std::move(instance_id));
}

Task<Status> tuning_set_dorvo_flags(bool enabled, const AppState& state) {
  co_return co_await set_settings_flag(*state.root, *state.settings, &AppSettings::dorvo_flags, enabled);
}

Task<Status> tuning_set_fast_start(bool enabled, const AppState& state) {
  co_return co_await set_settings_flag(*state.root, *state.settings, &AppSettings::fast_start, enabled);
}

Task<Result<GpuInfo>> tuning_detect_gpu(const AppState&) {
  co_return co_await run_blocking([]() -> Result<GpuInfo> { return detect_gpu(); });
}

Task<Result<LagFixResult>> tuning_install_lag_fix(std::string instance_id, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await install_lag_fix_for(*state.http, *state.root, *state.instances, std::move(instance_id));
}

Task<Result<HardcoreInstallResult>> tuning_install_hardcore(const AppState& state) {
  co_return co_await install_hardcore_instance(*state.http, *state.root, state.config->download_server,
                                               *state.instances, *state.settings, *state.instance_files);
}

Task<Result<MegaBoostResult>> tuning_mega_boost(std::string instance_id, AppHandlePtr events, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  auto detect = []() -> GpuInfo { return detect_gpu(); };
  co_return co_await run_mega_boost(std::move(events), *state.http, *state.root, *state.instances, *state.settings,
                                    std::move(instance_id), detect);
}

}  // namespace quarn
