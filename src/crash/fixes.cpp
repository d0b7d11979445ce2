#include "crash/fixes.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "mods/mod_folder.hpp"
#include "mods/mod_ids.hpp"

namespace quarn {

Task<Status> raise_max_ram(const std::filesystem::path& root, Locked<InstanceStore>& instances, std::string instance_id,
                           std::uint32_t new_max_ram_mb) {
  auto store = co_await instances.lock();
  InstanceStore next = *store;
  Instance* instance = find_instance(next, instance_id);
  if (!instance) co_return fail(AppError::instance_not_found(std::move(instance_id)));
  instance->max_ram_mb = std::max(new_max_ram_mb, instance->min_ram_mb);
  co_return co_await commit_instances(root, *store, std::move(next));
}

Task<Status> switch_off_crashing_mod(std::filesystem::path root, std::string instance_id, std::string filename) {
  if (auto ok = check_filename(filename); !ok) co_return ok;
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  co_return co_await run_blocking([&]() -> Status {
    auto on = *dir / path_from_utf8(filename);
    if (!entry_present(on)) {
      if (entry_present(*dir / path_from_utf8(filename + std::string(kDisabledSuffix))))
        return fail(AppError::other(fmt::format("Die Datei \"{}\" ist schon deaktiviert.", filename)));
      return fail(AppError::other(fmt::format("Die Datei \"{}\" liegt nicht im mods-Ordner.", filename)));
    }
    return switch_file_enabled(*dir, filename, false);
  });
}

Task<Status> switch_off_other_copies(std::filesystem::path root, std::string instance_id, std::set<std::string> placed,
                                     std::string mod_id) {
  if (placed.empty()) co_return Status{};
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto listed = co_await list_mods(root, instance_id);
  if (!listed) co_return fail(listed.error());
  const auto& mods_dir = *dir;
  auto copies = co_await run_blocking([&]() -> Result<std::vector<std::string>> {
    std::set<std::string> ids;
    for (const auto& name : placed)
      for (auto& id : declared_mod_ids(mods_dir / path_from_utf8(name))) ids.insert(std::move(id));
    if (ids.empty()) ids.insert(mod_id);
    std::vector<std::string> out;
    for (const auto& mod : *listed) {
      if (!mod.enabled || placed.contains(mod.filename)) continue;
      for (const auto& id : declared_mod_ids(mods_dir / path_from_utf8(mod.filename)))
        if (ids.contains(id)) {
          out.push_back(mod.filename);
          break;
        }
    }
    return out;
  });
  if (!copies) co_return fail(copies.error());
  for (auto& name : *copies) {
    auto off = co_await set_mod_file_enabled(root, instance_id, std::move(name), false);
    if (!off) co_return fail(off.error());
  }
  co_return Status{};
}

}  // namespace quarn
