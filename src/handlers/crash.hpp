#pragma once
// The crash dialog's commands: the analysis after a crash and the fixes it offers.

#include <cstdint>
#include <string>

#include "app/app_state.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "crash/crash_report.hpp"

namespace quarn {

// {"kind": "missing_mod" | "outdated_mod" | "crashing_mod" | "out_of_memory" | "unknown", ...}
// with every key of the case, an absent value as null.
Json to_reply_json(const CrashIssue& issue);
// The analysis as the page reads it: log_path, crash_path, raw_excerpt, issues.
Json to_reply_json(const CrashAnalysis& analysis);

// Never fails on files; an id that cannot name an instance folder is InstanceNotFound.
Task<Result<CrashAnalysis>> analyze_crash(std::string instance_id, const AppState& state);
// True when a jar from the catalogue was installed, false when it offers none for the instance.
Task<Result<bool>> fix_missing_mod(std::string instance_id, std::string mod_id, const AppState& state);
// As fix_missing_mod; afterwards any other jar of the same catalogue project, and any other
// enabled jar that declares the same mod id, is switched off, so that the loader does not find
// the mod twice.
Task<Result<bool>> fix_outdated_mod(std::string instance_id, std::string mod_id, const AppState& state);
// Switches the jar off by renaming it; a jar that is off already or not there is a failure
// that says so.
Task<Status> fix_crashing_mod(std::string instance_id, std::string filename, const AppState& state);
Task<Status> fix_oom(std::string instance_id, std::uint32_t new_max_ram_mb, const AppState& state);

}  // namespace quarn
