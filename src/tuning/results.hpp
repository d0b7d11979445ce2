#pragma once
// What the tuning commands report. A nested record that another subsystem owns is carried as
// the JSON its own writer made.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "mods/modrinth_install.hpp"
#include "tuning/gpu.hpp"

namespace quarn {

struct LagFixResult {
  std::vector<std::string> installed;
  std::vector<std::string> already_present;
  std::vector<std::string> skipped;
  std::vector<std::string> errors;
  std::vector<ItemFailure> failures;  // why each of `errors` failed, in the same order
  bool cancelled = false;             // the entries not reached are in no list
};

// A mod a boost left as it was because the name it would take is taken: `file` (as it is named)
// and `blocked_by`, the file of that name. Both are in the mods folder.
struct BoostSkip {
  std::string file;
  std::string blocked_by;
};

struct PvpBoostResult {
  std::vector<std::string> disabled;
  std::vector<std::string> enabled;
  std::vector<BoostSkip> skipped;
};

struct UltraBoostResult {
  bool options_written = false;
  bool sodium_written = false;
  bool gpu_registry_set = false;
  // The launch-flag setting as the boost leaves it: switched off.
  bool dorvo_enabled = false;
  std::vector<BoostSkip> skipped;  // mods the boost could not switch off
};

struct RevertUltraBoostResult {
  bool sodium_deleted = false;
  bool options_reset = false;
  bool gpu_registry_removed = false;
  std::vector<BoostSkip> skipped;  // mods the revert could not switch back on
};

struct HardcoreInstallResult {
  std::string instance_id;
  std::vector<std::string> installed;
  std::uint64_t already = 0;
  std::vector<std::string> disabled;
  std::vector<std::string> errors;
  std::vector<ItemFailure> failures;  // why each of `errors` failed, in the same order
};

struct MegaBoostResult {
  GpuInfo gpu;
  std::optional<ModrinthInstallReport> fps_mods;  // nothing until the installs ran
  bool nvidium_installed = false;
  UltraBoostResult ultra_boost;
};

}  // namespace quarn
