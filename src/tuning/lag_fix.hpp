#pragma once
// The one-click lag fix: a fixed bundle of nine catalogue mods, each installed unless a jar of it
// is already in the instance's mods folder. One mod never fails the whole run: every bundle entry
// ends in exactly one list of the result.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "tuning/results.hpp"

namespace quarn {

struct LagFixMod {
  std::string_view slug;
  std::vector<std::string_view> markers;  // lower-case beginnings of the usual jar names
};

extern const std::vector<LagFixMod> LAG_FIX_MODS;

// True when a lower-cased folder entry begins with one of the mod's markers.
bool lag_fix_mod_present(const LagFixMod& mod, const std::vector<std::string>& lower_names);

// "mod-1.0%2Bmc1.21.jar" → "mod-1.0+mc1.21.jar"; only the upper-case "%2B" is decoded.
std::string lag_fix_file_name(std::string_view filename);

// Fails only for an instance id that names no folder ("instance <id> not found") or an unusable
// mods folder (Io). Requests go to the catalogue's API origin (replaceable through the origin
// overrides); each jar is checked against the catalogue's SHA-1 before it is written. A service
// that timed out is not asked again: the entries after it fail with that failure at once. A
// cancel of `cancel` (may be null) ends the running request and the run, with `cancelled` set.
Task<Result<LagFixResult>> install_lag_fix(HttpClient& http, std::filesystem::path root, Instance instance,
                                           CancelSignalPtr cancel);

}  // namespace quarn
