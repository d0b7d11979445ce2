#include "tuning/fps_boost.hpp"

namespace quarn {

std::optional<PerformanceModList> performance_mods_for_loader(Loader loader) {
  std::vector<std::string> fabric{"sodium",      "lithium",         "ferrite-core", "entityculling",
                                  "dynamic-fps", "immediatelyfast", "krypton",      "loadmyresources"};
  std::vector<std::string> forge{"embeddium", "ferrite-core", "entityculling", "modernfix", "dynamic-fps"};
  switch (loader) {
    case Loader::Vanilla:
      return std::nullopt;
    case Loader::Fabric:
      return PerformanceModList{"fabric", std::move(fabric)};
    case Loader::Quilt:
      return PerformanceModList{"quilt", std::move(fabric)};
    case Loader::Forge:
      return PerformanceModList{"forge", std::move(forge)};
    case Loader::NeoForge:
      return PerformanceModList{"neoforge", std::move(forge)};
  }
  return std::nullopt;
}

Task<Result<ModrinthInstallReport>> fps_boost(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                              Locked<InstanceStore>& instances, std::string instance_id,
                                              CancelSignalPtr cancel) {
  std::optional<Instance> instance;
  {
    auto store = co_await instances.lock();
    if (auto* found = find_instance(*store, instance_id)) instance = *found;
  }
  if (!instance) co_return fail(AppError::instance_not_found(instance_id));
  auto list = performance_mods_for_loader(instance->loader);
  if (!list) co_return fail(AppError::other(std::string(kFpsBoostNeedsLoader)));
  co_return co_await install_modrinth_projects(std::move(events), http, std::move(root), instance_id,
                                               instance->version_id, std::string(list->loader), std::move(list->mods),
                                               std::move(cancel));
}

}  // namespace quarn
