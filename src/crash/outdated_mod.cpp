#include "crash/outdated_mod.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/paths.hpp"
#include "crash/fixes.hpp"
#include "mods/mod_folder.hpp"
#include "mods/mod_ids.hpp"
#include "mods/modrinth_resolve.hpp"
#include "mods/update_mod.hpp"

namespace quarn {

namespace {

// The installed jar of the mod: an enabled one before a switched-off one, and among them one
// whose catalogue entry names `project_id` before one that declares `mod_id`. Nothing when no
// jar is the mod's.
Task<Result<std::optional<std::string>>> installed_jar_of(const std::filesystem::path& root,
                                                          const std::string& instance_id, const std::string& project_id,
                                                          const std::string& mod_id) {
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto listed = co_await list_mods(root, instance_id);
  if (!listed) co_return fail(listed.error());
  const auto& mods = *listed;
  const auto& mods_dir = *dir;
  co_return co_await run_blocking([&]() -> Result<std::optional<std::string>> {
    for (bool enabled : {true, false}) {
      for (const auto& mod : mods)
        if (mod.enabled == enabled && mod.project_id == project_id) return mod.filename;
      for (const auto& mod : mods) {
        if (mod.enabled != enabled) continue;
        auto jar = mods_dir / path_from_utf8(enabled ? mod.filename : mod.filename + std::string(kDisabledSuffix));
        auto ids = declared_mod_ids(jar);
        if (std::ranges::find(ids, mod_id) != ids.end()) return mod.filename;
      }
    }
    return std::nullopt;
  });
}

}  // namespace

Task<Result<bool>> update_outdated_mod(HttpClient& http, const std::filesystem::path& root,
                                       Locked<InstanceStore>& instances, std::string instance_id, std::string mod_id) {
  auto found = co_await find_modrinth_mod(http, instances, instance_id, mod_id);
  if (!found) co_return fail(found.error());
  if (!*found) co_return false;
  ModDownload download = std::move(**found);
  std::string project_id = download.meta ? download.meta->project_id : std::string();
  auto installed = co_await installed_jar_of(root, instance_id, project_id, mod_id);
  if (!installed) co_return fail(installed.error());
  auto placed = co_await update_mod(http, root, instance_id, std::move(*installed), std::move(download));
  if (!placed) co_return fail(placed.error());
  // Any further jar of the mod would make the loader find it twice: other catalogue jars of its
  // project, and enabled jars that declare its id.
  auto meta = co_await read_mod_meta(root, instance_id);
  for (const auto& [file, entry] : meta.mods) {
    if (file == placed->filename || entry.project_id != project_id) continue;
    auto off = co_await set_mod_file_enabled(root, instance_id, file, false);
    if (!off) co_return fail(off.error());
  }
  std::set<std::string> kept{placed->filename};
  auto copies = co_await switch_off_other_copies(root, instance_id, std::move(kept), std::move(mod_id));
  if (!copies) co_return fail(copies.error());
  co_return true;
}

}  // namespace quarn
