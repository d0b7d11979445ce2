#include "mods/update_mod.hpp"

#include <algorithm>

#include "core/paths.hpp"
#include "core/rename.hpp"
#include "mods/mod_folder.hpp"
#include "mods/mod_ids.hpp"
#include "mods/remove_mod.hpp"

namespace quarn {

namespace {

struct UpdatePlan {
  bool enabled = true;      // the state the new jar gets: the old one's
  bool retire_old = false;  // the old jar has another name and goes once the new one is there
  bool old_from_catalogue = false;
};

bool share_a_mod_id(const fs::path& a, const fs::path& b) {
  auto ids = declared_mod_ids(a);
  if (ids.empty()) return false;
  auto others = declared_mod_ids(b);
  return std::ranges::any_of(ids, [&](const std::string& id) { return std::ranges::find(others, id) != others.end(); });
}

// Decides everything before anything changes. Blocking.
Result<UpdatePlan> plan_update(const fs::path& dir, const InstanceMeta& meta,
                               const std::optional<std::string>& installed, const ModDownload& download) {
  UpdatePlan plan;
  fs::path old;
  if (installed) {
    auto on = dir / path_from_utf8(*installed);
    auto off = dir / path_from_utf8(*installed + std::string(kDisabledSuffix));
    bool on_present = entry_present(on);
    if (!on_present && !entry_present(off))
      return fail(AppError::io_message(Cause::FileNotFound, *installed + " is not in the mods folder", on));
    plan.enabled = on_present;
    if (*installed == download.filename) return plan;
    old = on_present ? on : off;
    plan.retire_old = true;
    plan.old_from_catalogue = meta.mods.contains(*installed);
    // A jar put there by hand is kept, switched off, so its switched-off name must be free.
    if (!plan.old_from_catalogue && on_present && entry_present(off)) return fail(name_taken_error(on, off));
  }
  auto entry = meta.mods.find(download.filename);
  bool same_project =
      entry != meta.mods.end() && download.meta && entry->second.project_id == download.meta->project_id;
  for (const auto& form : {download.filename, download.filename + std::string(kDisabledSuffix)}) {
    auto there = dir / path_from_utf8(form);
    if (!entry_present(there) || same_project || (!old.empty() && share_a_mod_id(there, old))) continue;
    return fail(AppError::io_message(Cause::FileExists,
                                     form + " in the mods folder is another mod's jar and stays as it is", there));
  }
  return plan;
}

}  // namespace

Task<Result<ModEntry>> update_mod(HttpClient& http, fs::path root, std::string instance_id,
                                  std::optional<std::string> installed, ModDownload download) {
  if (installed)
    if (auto ok = check_filename(*installed); !ok) co_return fail(ok.error());
  if (auto ok = check_filename(download.filename); !ok) co_return fail(ok.error());
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto meta = co_await read_mod_meta(root, instance_id);
  auto plan = co_await run_blocking([&] { return plan_update(*dir, meta, installed, download); });
  if (!plan) co_return fail(plan.error());
  auto placed = co_await download_mod(http, root, instance_id, std::move(download.url), download.filename,
                                      std::move(download.sha1), std::move(download.meta), download.size, plan->enabled);
  if (!placed || !plan->retire_old) co_return placed;
  Status retired;
  if (plan->old_from_catalogue)
    retired = co_await remove_mod(root, instance_id, *installed);
  else
    retired = co_await set_mod_file_enabled(root, instance_id, *installed, false);
  if (!retired) co_return fail(retired.error());
  co_return placed;
}

Task<Result<ModEntry>> install_mod(HttpClient& http, fs::path root, InstallModArgs args) {
  std::optional<ModEntryMeta> meta;
  if (args.project_id && args.version_id && args.version_number)
    meta = ModEntryMeta{*args.project_id, *args.version_id, *args.version_number, args.project_title, args.icon_url};
  if (!args.replaces)
    co_return co_await download_mod(http, std::move(root), std::move(args.instance_id), std::move(args.url),
                                    std::move(args.filename), std::move(args.sha1), std::move(meta));
  ModDownload download{std::move(args.url), std::move(args.filename), std::move(args.sha1), std::move(meta),
                       std::nullopt};
  co_return co_await update_mod(http, std::move(root), std::move(args.instance_id), std::move(args.replaces),
                                std::move(download));
}

}  // namespace quarn
