#include "handlers/crash.hpp"

#include "core/paths.hpp"
#include "crash/crash_log.hpp"
#include "crash/fixes.hpp"
#include "crash/outdated_mod.hpp"
#include "mods/mod_folder.hpp"
#include "mods/modrinth_resolve.hpp"

namespace quarn {

Json to_reply_json(const CrashIssue& issue) {
  struct Write {
    Json operator()(const MissingModIssue& i) const {
      return Json{{"kind", "missing_mod"},
                  {"mod_id", i.mod_id},
                  {"required_version", json_or_null(i.required_version)},
                  {"wanted_by", json_or_null(i.wanted_by)}};
    }
    Json operator()(const OutdatedModIssue& i) const {
      return Json{{"kind", "outdated_mod"},
                  {"mod_id", i.mod_id},
                  {"required_version", json_or_null(i.required_version)},
                  {"current_version", json_or_null(i.current_version)},
                  {"wanted_by", json_or_null(i.wanted_by)}};
    }
    Json operator()(const CrashingModIssue& i) const {
      return Json{
          {"kind", "crashing_mod"}, {"mod_id", i.mod_id}, {"filename", json_or_null(i.filename)}, {"reason", i.reason}};
    }
    Json operator()(const OutOfMemoryIssue& i) const {
      return Json{{"kind", "out_of_memory"},
                  {"current_max_mb", i.current_max_mb ? Json(*i.current_max_mb) : Json(nullptr)}};
    }
    Json operator()(const UnknownIssue& i) const { return Json{{"kind", "unknown"}, {"reason", i.reason}}; }
  };
  return std::visit(Write{}, issue);
}

Json to_reply_json(const CrashAnalysis& a) {
  Json issues = Json::array();
  for (const auto& issue : a.issues) issues.push_back(to_reply_json(issue));
  return Json{{"log_path", a.log_path ? Json(*a.log_path) : Json(nullptr)},
              {"crash_path", a.crash_path ? Json(*a.crash_path) : Json(nullptr)},
              {"raw_excerpt", a.raw_excerpt},
              {"issues", std::move(issues)}};
}

Task<Result<CrashAnalysis>> analyze_crash(std::string instance_id, const AppState& state) {
  co_return co_await analyze_crash_of(*state.root, std::move(instance_id));
}

Task<Result<bool>> fix_missing_mod(std::string instance_id, std::string mod_id, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await resolve_modrinth_mod(*state.http, *state.root, *state.instances, std::move(instance_id),
                                          std::move(mod_id));
}

Task<Result<bool>> fix_outdated_mod(std::string instance_id, std::string mod_id, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await update_outdated_mod(*state.http, *state.root, *state.instances, std::move(instance_id),
                                         std::move(mod_id));
}

Task<Status> fix_crashing_mod(std::string instance_id, std::string filename, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await switch_off_crashing_mod(*state.root, std::move(instance_id), std::move(filename));
}

Task<Status> fix_oom(std::string instance_id, std::uint32_t new_max_ram_mb, const AppState& state) {
  co_return co_await raise_max_ram(*state.root, *state.instances, std::move(instance_id), new_max_ram_mb);
}

}  // namespace quarn
