#include "mods/update_mod.hpp"

#include <algorithm>
#include <utility>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/rename.hpp"
#include "core/temporary_names.hpp"
#include "mods/jar_target.hpp"
#include "mods/mod_folder.hpp"
#include "mods/mod_ids.hpp"

namespace quarn {

namespace {

// What an update does, decided before anything changes. Paths are empty where there is nothing
// to do.
struct UpdatePlan {
  bool enabled = true;       // the state the new jar gets: the old one's
  fs::path target;           // where the new jar goes
  bool may_replace = false;  // the target holds the mod's own file, replaced by the download itself
  // The old jar and where it goes first: an aside name when it came from the catalogue (removed
  // once the update is recorded), its switched-off name when it was put there by hand (kept).
  fs::path old;
  fs::path old_to;
  bool old_removed = false;
  std::optional<std::string> dropped_entry;  // the old jar's catalogue entry
  // A copy of the mod's own at the target, set aside before the download (removed at the end).
  fs::path displaced;
  fs::path displaced_to;
  // The boost's record of the old jar ("x.jar.disabled"), to name the new one instead.
  std::optional<std::pair<std::string, std::string>> boost_carry;

  bool touches_meta() const { return dropped_entry || boost_carry; }
};

bool share_a_mod_id(const fs::path& a, const fs::path& b) {
  auto ids = declared_mod_ids(a);
  if (ids.empty()) return false;
  auto others = declared_mod_ids(b);
  return std::ranges::any_of(ids, [&](const std::string& id) { return std::ranges::find(others, id) != others.end(); });
}

// A name for a jar on its way out; the start-up's sweep of temporary names removes it should the
// update be cut off.
fs::path aside_name(const fs::path& file) { return part_path(file, unique_part_token()); }

std::string disabled_name(const std::string& name) { return name + std::string(kDisabledSuffix); }

// Blocking.
Result<UpdatePlan> plan_update(const fs::path& dir, const InstanceMeta& meta,
                               const std::optional<std::string>& installed, const std::string& filename,
                               const std::optional<std::string>& sha1, const std::optional<ModEntryMeta>& incoming) {
  UpdatePlan plan;
  fs::path old_jar;  // the old jar as it is, for its mod ids
  if (installed) {
    auto on = dir / path_from_utf8(*installed);
    auto off = dir / path_from_utf8(disabled_name(*installed));
    bool on_present = entry_present(on);
    if (!on_present && !entry_present(off))
      return fail(AppError::io_message(Cause::FileNotFound, *installed + " is not in the mods folder", on));
    plan.enabled = on_present;
    old_jar = on_present ? on : off;
    if (*installed == filename) {
      // The same name: the download replaces the jar in one step; its other form stays.
      plan.target = old_jar;
      plan.may_replace = true;
      return plan;
    }
    if (meta.mods.contains(*installed)) {
      plan.old = old_jar;
      plan.old_to = aside_name(old_jar);
      plan.old_removed = true;
      plan.dropped_entry = *installed;
    } else if (on_present) {
      // A jar put there by hand is kept, switched off, so its switched-off name must be free.
      if (entry_present(off)) return fail(name_taken_error(on, off));
      plan.old = on;
      plan.old_to = off;
    }
    if (!on_present && meta.boost_disabled && meta.boost_disabled->contains(disabled_name(*installed)))
      plan.boost_carry.emplace(disabled_name(*installed), disabled_name(filename));
  }
  plan.target = dir / path_from_utf8(plan.enabled ? filename : disabled_name(filename));
  auto entry = meta.mods.find(filename);
  const ModEntryMeta* recorded = entry == meta.mods.end() ? nullptr : &entry->second;
  for (const auto& form : {filename, disabled_name(filename)}) {
    auto there = dir / path_from_utf8(form);
    auto judged = check_jar_target(there, sha1, recorded, incoming);
    if (!judged && !(!old_jar.empty() && share_a_mod_id(there, old_jar))) return fail(judged.error());
    if (there != plan.target || (judged && *judged == JarTarget::Free)) continue;
    if (installed) {
      plan.displaced = there;
      plan.displaced_to = aside_name(there);
    } else {
      plan.may_replace = true;
    }
  }
  return plan;
}

// Blocking. A rename back, whose failure is only logged: the failure the player is told is the
// one that made the update go back.
void rename_back(const fs::path& moved, const fs::path& original) {
  if (moved.empty()) return;
  if (auto back = rename_without_replacing(moved, original); !back)
    log()->warn("mod update: {} could not be put back: {}", path_to_utf8(original), display_app_error(back.error()));
}

void remove_quietly(const fs::path& p, std::string_view what) {
  if (p.empty()) return;
  std::error_code ec;
  fs::remove(p, ec);
  if (ec) log()->warn("mod update: {} {} stays until the next start: {}", what, path_to_utf8(p), ec.message());
}

}  // namespace

Task<Result<ModEntry>> update_mod_with(fs::path root, std::string instance_id, std::optional<std::string> installed,
                                       std::string filename, std::optional<std::string> sha1,
                                       std::optional<ModEntryMeta> meta, UpdateSteps steps) {
  if (installed)
    if (auto ok = check_filename(*installed); !ok) co_return fail(ok.error());
  if (auto ok = check_download_filename(filename); !ok) co_return fail(ok.error());
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto stored = co_await read_mod_meta(root, instance_id);
  auto planned = co_await run_blocking([&] { return plan_update(*dir, stored, installed, filename, sha1, meta); });
  if (!planned) co_return fail(planned.error());
  const UpdatePlan& plan = *planned;

  if (!plan.displaced.empty()) {
    auto aside = co_await run_blocking([&] { return steps.retire(plan.displaced, plan.displaced_to); });
    if (!aside) co_return fail(aside.error());
  }
  auto size = co_await steps.place(plan.enabled, plan.may_replace);
  if (!size) {
    co_await run_blocking([&]() -> Status {
      rename_back(plan.displaced_to, plan.displaced);
      return {};
    });
    co_return fail(size.error());
  }
  // Takes back the download and the set-aside copy (a jar replaced in place cannot be).
  auto take_new_away = [&] {
    if (!plan.may_replace) remove_quietly(plan.target, "the new jar");
    rename_back(plan.displaced_to, plan.displaced);
  };
  if (!plan.old.empty()) {
    auto retired = co_await run_blocking([&] { return steps.retire(plan.old, plan.old_to); });
    if (!retired) {
      co_await run_blocking([&]() -> Status {
        take_new_away();
        return {};
      });
      co_return fail(retired.error());
    }
  }
  if (meta || plan.touches_meta()) {
    ModMetaEdit edit = [&](InstanceMeta& m) {
      if (plan.dropped_entry) m.mods.erase(*plan.dropped_entry);
      if (meta) m.mods[filename] = *meta;
      if (plan.boost_carry && m.boost_disabled && m.boost_disabled->erase(plan.boost_carry->first) > 0)
        m.boost_disabled->insert(plan.boost_carry->second);
    };
    auto saved = co_await update_mod_meta(root, instance_id, std::move(edit));
    if (!saved) {
      co_await run_blocking([&]() -> Status {
        rename_back(plan.old_to, plan.old);
        take_new_away();
        return {};
      });
      co_return fail(saved.error());
    }
  }
  co_await run_blocking([&]() -> Status {
    if (plan.old_removed) remove_quietly(plan.old_to, "the replaced jar");
    remove_quietly(plan.displaced_to, "the replaced jar");
    return {};
  });
  co_return make_mod_entry(std::move(filename), *size, plan.enabled, meta ? &*meta : nullptr);
}

Task<Result<ModEntry>> update_mod(HttpClient& http, fs::path root, std::string instance_id,
                                  std::optional<std::string> installed, ModDownload download) {
  UpdateSteps steps;
  steps.place = [&](bool enabled, bool may_replace) -> Task<Result<std::uint64_t>> {
    auto placed = co_await download_mod(http, root, instance_id, download.url, download.filename, download.sha1,
                                        std::nullopt, download.size, enabled, may_replace);
    if (!placed) co_return fail(placed.error());
    co_return placed->size;
  };
  steps.retire = rename_without_replacing;
  // Copies: the download reads its own.
  auto filename = download.filename;
  auto sha1 = download.sha1;
  auto meta = download.meta;
  co_return co_await update_mod_with(root, instance_id, std::move(installed), std::move(filename), std::move(sha1),
                                     std::move(meta), std::move(steps));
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
