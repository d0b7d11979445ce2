#include "tuning/mega_boost.hpp"

#include "core/atomic_file.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "mods/modrinth_install.hpp"
#include "tuning/fps_boost.hpp"
#include "tuning/pvp.hpp"
#include "tuning/ultra_boost.hpp"

namespace quarn {

namespace fs = std::filesystem;

Task<Result<MegaBoostResult>> mega_boost(AppHandlePtr events, HttpClient& http, fs::path root,
                                         Locked<InstanceStore>& instances, std::string instance_id,
                                         std::function<GpuInfo()> detect) {
  std::optional<Instance> instance;
  {
    auto store = co_await instances.lock();
    if (auto* found = find_instance(*store, instance_id)) instance = *found;
  }
  if (!instance) co_return fail(AppError::instance_not_found(instance_id));
  MegaBoostResult result;
  auto gpu = co_await run_blocking([&]() -> Result<GpuInfo> { return detect(); });
  result.gpu = gpu.value_or(GpuInfo{"Unknown", "", false});
  auto list = performance_mods_for_loader(instance->loader);
  if (!list) co_return fail(AppError::other(std::string(kMegaBoostNeedsLoader)));
  if (result.gpu.supports_mesh_shaders && (instance->loader == Loader::Fabric || instance->loader == Loader::Quilt))
    list->mods.insert(list->mods.begin(), "nvidium");
  auto report = co_await install_modrinth_projects(std::move(events), http, root, instance_id, instance->version_id,
                                                   std::string(list->loader), std::move(list->mods));
  for (const auto& title : report.installed)
    if (unicode_lower(title).find("nvidium") != std::string::npos) result.nvidium_installed = true;
  result.fps_mods = std::move(report);
  if (result.nvidium_installed) {
    auto written = co_await run_blocking([&]() -> Status {
      auto dir = instance_dir(root, instance_id);
      if (!dir) return fail(dir.error());
      return write_file_atomic(*dir / "config" / "nvidium.properties", NVIDIUM_PROPERTIES);
    });
    if (!written) log()->warn("nvidium.properties not written: {}", display_app_error(written.error()));
  }
  auto boosted = co_await run_blocking([&] { return apply_ultra_boost(root, instance_id); });
  if (!boosted) co_return fail(boosted.error());
  result.ultra_boost = *boosted;
  auto skipped = co_await toggle_mods_for_boost(root, instance_id, true);
  if (!skipped) co_return fail(skipped.error());
  result.ultra_boost.skipped = std::move(*skipped);
  co_return result;
}

}  // namespace quarn
