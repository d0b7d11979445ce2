#include "crash/outdated_mod.hpp"

#include <set>

#include "crash/fixes.hpp"
#include "mods/mod_folder.hpp"
#include "mods/modrinth_resolve.hpp"

namespace quarn {

Task<Result<bool>> update_outdated_mod(HttpClient& http, const std::filesystem::path& root,
                                       Locked<InstanceStore>& instances, std::string instance_id, std::string mod_id) {
  auto before = co_await read_mod_meta(root, instance_id);
  auto installed = co_await resolve_modrinth_mod(http, root, instances, instance_id, mod_id);
  if (!installed || !*installed) co_return installed;
  auto after = co_await read_mod_meta(root, instance_id);
  // The jar the fix placed is the entry that is new or names another catalogue version; any
  // other jar of its project would make the loader find the mod twice, so it is switched off.
  std::set<std::string> placed, projects;
  for (const auto& [file, meta] : after.mods) {
    auto old = before.mods.find(file);
    if (old == before.mods.end() || old->second.version_id != meta.version_id) {
      placed.insert(file);
      projects.insert(meta.project_id);
    }
  }
  for (const auto& [file, meta] : after.mods) {
    if (placed.contains(file) || !projects.contains(meta.project_id)) continue;
    auto off = co_await set_mod_file_enabled(root, instance_id, file, false);
    if (!off) co_return fail(off.error());
  }
  auto copies = co_await switch_off_other_copies(root, instance_id, std::move(placed), std::move(mod_id));
  if (!copies) co_return fail(copies.error());
  co_return true;
}

}  // namespace quarn
