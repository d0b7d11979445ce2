#include "crash/commands.hpp"

#include <set>

#include "core/paths.hpp"
#include "crash/crash_log.hpp"
#include "crash/fixes.hpp"
#include "mods/mod_folder.hpp"
#include "mods/modrinth_resolve.hpp"

namespace quarn {

Json to_reply_json(const CrashAnalysis& a) {
  Json issues = Json::array();
  for (const auto& issue : a.issues) issues.push_back(crash_issue_to_json(issue));
  return Json{{"log_path", a.log_path ? Json(*a.log_path) : Json(nullptr)},
              {"crash_path", a.crash_path ? Json(*a.crash_path) : Json(nullptr)},
              {"raw_excerpt", a.raw_excerpt},
              {"issues", std::move(issues)}};
}

Task<Result<CrashAnalysis>> analyze_crash(std::string instance_id, const AppState& state) {
  auto dir = instance_dir(*state.root, instance_id);
  if (!dir) co_return fail(dir.error());
  // Enabled and disabled mods alike, each under its enabled name, in the listing's order; a
  // listing that fails leaves the findings without file names.
  std::vector<ModEntry> mods;
  if (auto listed = co_await list_mods(*state.root, instance_id)) mods = std::move(*listed);
  auto folder = std::move(*dir);
  co_return co_await run_blocking([&]() -> Result<CrashAnalysis> { return analyze_instance_crash(folder, mods); });
}

Task<Result<bool>> fix_missing_mod(std::string instance_id, std::string mod_id, const AppState& state) {
  co_return co_await resolve_modrinth_mod(*state.http, *state.root, *state.instances, std::move(instance_id), std::move(mod_id));
}

Task<Result<bool>> fix_outdated_mod(std::string instance_id, std::string mod_id, const AppState& state) {
  auto before = co_await read_mod_meta(*state.root, instance_id);
  auto installed = co_await resolve_modrinth_mod(*state.http, *state.root, *state.instances, instance_id, mod_id);
  if (!installed || !*installed) co_return installed;
  auto after = co_await read_mod_meta(*state.root, instance_id);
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
    auto off = co_await set_mod_file_enabled(*state.root, instance_id, file, false);
    if (!off) co_return fail(off.error());
  }
  auto copies = co_await switch_off_other_copies(*state.root, instance_id, std::move(placed), std::move(mod_id));
  if (!copies) co_return fail(copies.error());
  co_return true;
}

Task<Status> fix_crashing_mod(std::string instance_id, std::string filename, const AppState& state) {
  co_return co_await set_mod_file_enabled(*state.root, std::move(instance_id), std::move(filename), false);
}

Task<Status> fix_oom(std::string instance_id, std::uint32_t new_max_ram_mb, const AppState& state) {
  auto store = co_await state.instances->lock();
  co_return co_await raise_max_ram(*state.root, *store, std::move(instance_id), new_max_ram_mb);
}

}  // namespace quarn
