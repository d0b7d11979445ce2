#include "tuning/boosts.hpp"

#include <optional>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "tuning/lag_fix.hpp"
#include "tuning/mega_boost.hpp"
#include "tuning/pvp.hpp"
#include "tuning/ultra_boost.hpp"

namespace quarn {

namespace {

// Sets one flag of the instance with this id and writes instances.json; an unknown id changes
// and writes nothing.
Task<Status> set_instance_flag(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                               const std::string& id, bool Instance::* flag, bool value) {
  auto store = co_await instances.lock();
  InstanceStore next = *store;
  Instance* inst = find_instance(next, id);
  if (!inst) co_return Status{};
  inst->*flag = value;
  co_return co_await commit_instances(root, *store, std::move(next));
}

// The boosts switch the extra launch flags off. That is not what the player asked for, so a
// failed write is logged and leaves the flags as settings.json holds them.
Task<void> switch_off_dorvo_flags(const std::filesystem::path& root, Locked<AppSettings>& settings) {
  auto held = co_await settings.lock();
  AppSettings next = *held;
  next.dorvo_flags = false;
  if (auto ok = co_await commit_settings(root, *held, std::move(next)); !ok)
    log()->warn("settings.json not written after a boost: {}", display_app_error(ok.error()));
}

Task<std::optional<Instance>> copy_instance(Locked<InstanceStore>& instances, const std::string& id) {
  auto store = co_await instances.lock();
  if (auto* found = find_instance(*store, id)) co_return *found;
  co_return std::nullopt;
}

}  // namespace

Task<Status> set_settings_flag(const std::filesystem::path& root, Locked<AppSettings>& settings,
                               bool AppSettings::* flag, bool value) {
  auto held = co_await settings.lock();
  AppSettings next = *held;
  next.*flag = value;
  co_return co_await commit_settings(root, *held, std::move(next));
}

Task<Result<bool>> switch_pvp_settings(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                       std::string instance_id, bool enable) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto applied = co_await run_blocking([&] { return apply_pvp_settings_files(*dir, enable); });
  if (!applied) co_return fail(applied.error());
  if (auto ok = co_await set_instance_flag(root, instances, instance_id, &Instance::pvp_settings_enabled, *applied);
      !ok)
    co_return fail(ok.error());
  co_return *applied;
}

Task<Result<PvpBoostResult>> switch_pvp_boost(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                              std::string instance_id, bool enable) {
  auto result = co_await toggle_boost_conflicting_mods(root, instance_id, enable);
  if (!result) co_return fail(result.error());
  if (auto ok = co_await set_instance_flag(root, instances, instance_id, &Instance::pvp_boost_enabled, enable); !ok)
    co_return fail(ok.error());
  co_return std::move(*result);
}

Task<Result<UltraBoostResult>> run_ultra_boost(const std::filesystem::path& root, Locked<AppSettings>& settings,
                                               std::string instance_id) {
  auto result = co_await run_blocking([&] { return apply_ultra_boost(root, instance_id); });
  if (!result) co_return fail(result.error());
  auto skipped = co_await toggle_mods_for_boost(root, instance_id, true);
  if (!skipped) co_return fail(skipped.error());
  result->skipped = std::move(*skipped);
  co_await switch_off_dorvo_flags(root, settings);
  co_return *result;
}

Task<Result<RevertUltraBoostResult>> run_revert_ultra_boost(const std::filesystem::path& root,
                                                            Locked<AppSettings>& settings, std::string instance_id) {
  if (!is_plain_name(instance_id)) co_return fail(AppError::instance_not_found(instance_id));
  // Mods whose switch back on cannot be recorded stay off, and the revert goes no further.
  auto skipped = co_await toggle_mods_for_boost(root, instance_id, false);
  if (!skipped) co_return fail(skipped.error());
  co_await switch_off_dorvo_flags(root, settings);
  auto result = co_await run_blocking([&] { return revert_ultra_boost_files(root, instance_id); });
  if (result) result->skipped = std::move(*skipped);
  co_return result;
}

Task<Result<MegaBoostResult>> run_mega_boost(AppHandlePtr events, HttpClient& http, const std::filesystem::path& root,
                                             Locked<InstanceStore>& instances, Locked<AppSettings>& settings,
                                             std::string instance_id, std::function<GpuInfo()> detect) {
  auto result = co_await mega_boost(std::move(events), http, root, instances, instance_id, std::move(detect));
  if (!result) co_return fail(result.error());
  co_await switch_off_dorvo_flags(root, settings);
  co_return std::move(*result);
}

Task<Result<LagFixResult>> install_lag_fix_for(HttpClient& http, const std::filesystem::path& root,
                                               Locked<InstanceStore>& instances, std::string instance_id,
                                               CancelSignalPtr cancel) {
  auto instance = co_await copy_instance(instances, instance_id);
  if (!instance)
    co_return fail(AppError::other(Cause::InstanceNotFound, "instance " + instance_id + " not found", instance_id));
  co_return co_await install_lag_fix(http, root, std::move(*instance), std::move(cancel));
}

}  // namespace quarn
