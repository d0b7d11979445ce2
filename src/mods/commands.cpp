#include "mods/commands.hpp"

#include "core/paths.hpp"
#include "mods/download_mod.hpp"

namespace quarn {

Task<Result<std::vector<ModEntry>>> list_instance_mods_command(std::string instance_id, const AppState& state) {
  co_return co_await list_mods(*state.root, std::move(instance_id));
}

Task<Result<ModEntry>> install_mod_command(InstallModArgs args, const AppState& state) {
  std::optional<ModEntryMeta> meta;
  if (args.project_id && args.version_id && args.version_number) {
    meta = ModEntryMeta{*args.project_id, *args.version_id, *args.version_number, args.project_title, args.icon_url};
  }
  co_return co_await download_mod(*state.http, *state.root, std::move(args.instance_id), std::move(args.url),
                                  std::move(args.filename), std::move(args.sha1), std::move(meta));
}

Task<Status> remove_instance_mod_command(std::string instance_id, std::string filename, const AppState& state) {
  if (auto ok = check_filename(filename); !ok) co_return ok;
  auto dir = instance_mods_dir(*state.root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto removed = co_await run_blocking([&]() -> Status {
    for (const auto& name : {filename, filename + std::string(kDisabledSuffix)}) {
      auto p = *dir / path_from_utf8(name);
      if (!entry_present(p)) continue;
      std::error_code ec;
      fs::remove(p, ec);
      if (ec) return fail(AppError::io(ec));
    }
    return {};
  });
  if (!removed) co_return removed;
  ModMetaEdit edit = [&](InstanceMeta& m) { m.mods.erase(filename); };
  co_return co_await update_mod_meta(*state.root, std::move(instance_id), std::move(edit));
}

Task<Status> set_mod_enabled_command(std::string instance_id, std::string filename, bool enabled,
                                     const AppState& state) {
  co_return co_await set_mod_file_enabled(*state.root, std::move(instance_id), std::move(filename), enabled);
}

Task<Result<std::vector<ResourceEntry>>> list_instance_resources_command(std::string instance_id, std::string subdir,
                                                                         const AppState& state) {
  co_return co_await list_instance_resources(*state.root, std::move(instance_id), std::move(subdir));
}

Task<Result<std::string>> install_resource_command(std::string instance_id, std::string subdir, std::string url,
                                                   std::string filename, std::optional<std::string> sha1,
                                                   const AppState& state) {
  co_return co_await install_resource(*state.http, *state.root, std::move(instance_id), std::move(subdir),
                                      std::move(url), std::move(filename), std::move(sha1));
}

Task<Status> set_resource_enabled_command(std::string instance_id, std::string subdir, std::string filename,
                                          bool enabled, const AppState& state) {
  co_return co_await set_resource_enabled(*state.root, std::move(instance_id), std::move(subdir), std::move(filename),
                                          enabled);
}

Task<Status> remove_instance_resource_command(std::string instance_id, std::string subdir, std::string filename,
                                              const AppState& state) {
  co_return co_await remove_instance_resource(*state.root, std::move(instance_id), std::move(subdir),
                                              std::move(filename));
}

}  // namespace quarn
