#include "handlers/tuning.hpp"

#include "core/atomic_file.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "handlers/mods.hpp"
#include "instance/instance.hpp"
#include "settings/settings.hpp"
#include "tuning/access.hpp"
#include "tuning/fps_boost.hpp"
#include "tuning/hardcore.hpp"
#include "tuning/resource_packs.hpp"
#include "tuning/special_instance.hpp"
#include "tuning/lag_fix.hpp"
#include "tuning/mega_boost.hpp"
#include "tuning/pvp.hpp"
#include "tuning/ultra_boost.hpp"

namespace quarn {

namespace {
Json text_list(const std::vector<std::string>& v) {
  Json list = Json::array();
  for (const auto& s : v) list.push_back(s);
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
  return j;
}

Json to_reply_json(const PvpBoostResult& v) {
  Json j = Json::object();
  j["disabled"] = text_list(v.disabled);
  j["enabled"] = text_list(v.enabled);
  return j;
}

Json to_reply_json(const UltraBoostResult& v) {
  Json j = Json::object();
  j["options_written"] = v.options_written;
  j["sodium_written"] = v.sodium_written;
  j["gpu_registry_set"] = v.gpu_registry_set;
  j["dorvo_enabled"] = v.dorvo_enabled;
  return j;
}

Json to_reply_json(const RevertUltraBoostResult& v) {
  Json j = Json::object();
  j["sodium_deleted"] = v.sodium_deleted;
  j["options_reset"] = v.options_reset;
  j["gpu_registry_removed"] = v.gpu_registry_removed;
  return j;
}

Json to_reply_json(const HardcoreInstallResult& v) {
  Json j = Json::object();
  j["instance_id"] = v.instance_id;
  j["installed"] = text_list(v.installed);
  j["already"] = v.already;
  j["disabled"] = text_list(v.disabled);
  j["errors"] = text_list(v.errors);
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
  co_return co_await tuning_set_resourcepack_enabled(*state.root, std::move(instance_id), std::move(filename), enabled);
}

Task<Result<std::uint64_t>> tuning_disable_all_resourcepacks_command(std::string instance_id, const AppState& state) {
  co_return co_await tuning_disable_all_resourcepacks(*state.root, std::move(instance_id));
}

Task<Result<ModrinthInstallReport>> fps_boost_command(std::string instance_id, AppHandlePtr events,
                                                      const AppState& state) {
  co_return co_await fps_boost(std::move(events), *state.http, *state.root, *state.instances, std::move(instance_id));
}

// ---- PvP, boosts, launch flags ----

namespace {

// Sets one flag of the instance with this id and writes instances.json; an unknown id changes
// and writes nothing.
Task<Status> set_instance_flag(const AppState& state, const std::string& id, bool Instance::*flag, bool value) {
  auto store = co_await state.instances->lock();
  Instance* inst = find_instance(*store, id);
  if (!inst) co_return Status{};
  inst->*flag = value;
  co_return co_await save_instances(*state.root, *store);
}

Task<Status> set_setting_flag(const AppState& state, bool AppSettings::*flag, bool value) {
  auto settings = co_await state.settings->lock();
  (*settings).*flag = value;
  co_return co_await save_settings_file(*state.root, *settings);
}

// The boosts switch the extra launch flags off; a failed write stays in memory and is logged.
Task<void> switch_off_dorvo_flags(const AppState& state) {
  if (auto ok = co_await set_setting_flag(state, &AppSettings::dorvo_flags, false); !ok)
    log()->warn("settings.json not written after a boost: {}", display_app_error(ok.error()));
}

}  // namespace

Task<Result<bool>> set_pvp_settings(std::string instance_id, bool enable, const AppState& state) {
  auto dir = instance_dir(*state.root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto applied = co_await run_blocking([&] { return apply_pvp_settings_files(*dir, enable); });
  if (!applied) co_return fail(applied.error());
  if (auto ok = co_await set_instance_flag(state, instance_id, &Instance::pvp_settings_enabled, *applied); !ok)
    co_return fail(ok.error());
  co_return *applied;
}

Task<Result<PvpBoostResult>> tuning_set_pvp_boost(std::string instance_id, bool enable, const AppState& state) {
  const auto& root = *state.root;
  auto result = co_await run_blocking([&] { return toggle_boost_conflicting_mods(root, instance_id, enable); });
  if (!result) co_return fail(result.error());
  if (auto ok = co_await set_instance_flag(state, instance_id, &Instance::pvp_boost_enabled, enable); !ok)
    co_return fail(ok.error());
  co_return std::move(*result);
}

Task<Result<UltraBoostResult>> tuning_ultra_boost(std::string instance_id, const AppState& state) {
  const auto& root = *state.root;
  auto result = co_await run_blocking([&] { return apply_ultra_boost(root, instance_id); });
  if (!result) co_return fail(result.error());
  auto toggled = co_await run_blocking([&] { return toggle_boost_conflicting_mods(root, instance_id, true); });
  if (!toggled) log()->warn("conflicting mods not switched off: {}", display_app_error(toggled.error()));
  co_await switch_off_dorvo_flags(state);
  co_return *result;
}

Task<Result<RevertUltraBoostResult>> tuning_revert_ultra_boost(std::string instance_id, const AppState& state) {
  const auto& root = *state.root;
  if (!is_plain_name(instance_id)) co_return fail(AppError::instance_not_found(instance_id));
  auto toggled = co_await run_blocking([&] { return toggle_boost_conflicting_mods(root, instance_id, false); });
  if (!toggled) log()->warn("conflicting mods not switched back on: {}", display_app_error(toggled.error()));
  co_await switch_off_dorvo_flags(state);
  co_return co_await run_blocking([&] { return revert_ultra_boost_files(root, instance_id); });
}

Task<Status> tuning_set_dorvo_flags(bool enabled, const AppState& state) {
  co_return co_await set_setting_flag(state, &AppSettings::dorvo_flags, enabled);
}

Task<Status> tuning_set_fast_start(bool enabled, const AppState& state) {
  co_return co_await set_setting_flag(state, &AppSettings::fast_start, enabled);
}

Task<Result<GpuInfo>> tuning_detect_gpu(const AppState&) {
  co_return co_await run_blocking([]() -> Result<GpuInfo> { return detect_gpu(); });
}


namespace {

Task<std::optional<Instance>> copy_instance(const AppState& state, const std::string& id) {
  auto store = co_await state.instances->lock();
  if (auto* found = find_instance(*store, id)) co_return *found;
  co_return std::nullopt;
}

}  // namespace

Task<Result<LagFixResult>> tuning_install_lag_fix(std::string instance_id, const AppState& state) {
  auto instance = co_await copy_instance(state, instance_id);
  if (!instance) co_return fail(AppError::other("instance " + instance_id + " not found"));
  co_return co_await install_lag_fix(*state.http, *state.root, std::move(*instance));
}

Task<Result<HardcoreInstallResult>> tuning_install_hardcore(const AppState& state) {
  co_return co_await install_hardcore_instance(*state.http, *state.root, state.config->download_server,
                                               *state.instances, *state.settings);
}

Task<Result<MegaBoostResult>> tuning_mega_boost(std::string instance_id, AppHandlePtr events, const AppState& state) {
  auto detect = []() -> GpuInfo { return detect_gpu(); };
  auto result = co_await mega_boost(std::move(events), *state.http, *state.root, *state.instances, instance_id, detect);
  if (!result) co_return fail(result.error());
  co_await switch_off_dorvo_flags(state);
  co_return std::move(*result);
}

}  // namespace quarn
