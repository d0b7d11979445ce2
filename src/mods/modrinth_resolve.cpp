#include "mods/modrinth_resolve.hpp"

#include "mods/modrinth.hpp"

namespace quarn {

std::string_view modrinth_loader_for(Loader loader) {
  switch (loader) {
    case Loader::Vanilla:
    case Loader::Fabric:
      return "fabric";
    case Loader::Forge:
      return "forge";
    case Loader::Quilt:
      return "quilt";
    case Loader::NeoForge:
      return "neoforge";
  }
  return "fabric";
}

Task<Result<std::optional<ModDownload>>> find_modrinth_mod(HttpClient& http, Locked<InstanceStore>& instances,
                                                           std::string instance_id, std::string mod_id) {
  std::optional<Instance> instance;
  {
    auto store = co_await instances.lock();
    if (auto* found = find_instance(*store, instance_id)) instance = *found;
  }
  if (!instance) co_return fail(AppError::instance_not_found(instance_id));

  auto version = co_await fetch_modrinth_versions(http, mod_id, std::string(modrinth_loader_for(instance->loader)),
                                                  instance->version_id);
  if (!version) co_return fail(version.error());
  if (!*version) co_return std::nullopt;
  const ModrinthVersionLite& chosen = **version;

  auto project = co_await fetch_modrinth_project(http, chosen.project_id);
  const ModrinthFileLite* file = primary_file(chosen);
  // The catalogue's answer names a version without a file: its answer is what cannot be used.
  if (!file)
    co_return fail(
        unreadable_answer_at(modrinth_versions_url(mod_id, modrinth_loader_for(instance->loader), instance->version_id),
                             AppError::other("no files")));

  ModEntryMeta meta{chosen.project_id, chosen.id, chosen.version_number, std::nullopt, std::nullopt};
  if (project) {
    meta.project_title = project->title;
    meta.icon_url = project->icon_url;
  }
  ModDownload download{file->url, file->filename, file->hashes.sha1, std::move(meta), file->size};
  co_return download;
}

Task<Result<bool>> resolve_modrinth_mod(HttpClient& http, std::filesystem::path root, Locked<InstanceStore>& instances,
                                        std::string instance_id, std::string mod_id) {
  auto found = co_await find_modrinth_mod(http, instances, instance_id, std::move(mod_id));
  if (!found) co_return fail(found.error());
  if (!*found) co_return false;
  auto& file = **found;
  auto placed = co_await download_mod(http, root, instance_id, std::move(file.url), std::move(file.filename),
                                      std::move(file.sha1), std::move(file.meta), file.size);
  if (!placed) co_return fail(placed.error());
  co_return true;
}

}  // namespace quarn
