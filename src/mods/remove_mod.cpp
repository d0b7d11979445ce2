#include "mods/remove_mod.hpp"

#include "core/paths.hpp"
#include "mods/mod_folder.hpp"

namespace quarn {

Status remove_both_forms(const std::filesystem::path& dir, std::string_view filename) {
  const std::string name(filename);
  for (const auto& form : {name, name + std::string(kDisabledSuffix)}) {
    auto p = dir / path_from_utf8(form);
    if (!entry_present(p)) continue;
    std::error_code ec;
    std::filesystem::remove(p, ec);
    if (ec) return fail(AppError::io(ec));
  }
  return {};
}

Task<Status> remove_mod(std::filesystem::path root, std::string instance_id, std::string filename) {
  if (auto ok = check_filename(filename); !ok) co_return ok;
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto removed = co_await run_blocking([&] { return remove_both_forms(*dir, filename); });
  if (!removed) co_return removed;
  ModMetaEdit edit = [&](InstanceMeta& m) { m.mods.erase(filename); };
  co_return co_await update_mod_meta(std::move(root), std::move(instance_id), std::move(edit));
}

}  // namespace quarn
