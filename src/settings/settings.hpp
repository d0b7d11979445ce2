#pragma once
// The launcher-wide settings and settings.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

enum class GcKind { G1, Zgc, Parallel };

std::string_view gc_kind_name(GcKind g);
Json serialize_gc_kind(GcKind g);
JsonResult<GcKind> deserialize_gc_kind(const Json& v);

struct AppSettings {
  std::uint32_t default_min_ram_mb = 1024;
  std::uint32_t default_max_ram_mb = 4096;
  std::optional<std::string> java_path;
  GcKind gc = GcKind::G1;
  bool dorvo_flags = false;
  bool fast_start = false;

  bool operator==(const AppSettings&) const = default;
};

Json serialize_app_settings(const AppSettings& s);
// From an already parsed value (the save_settings argument) or from settings.json text.
JsonResult<AppSettings> deserialize_app_settings(const Json& v);
JsonResult<AppSettings> parse_app_settings(std::string_view text);

// Writes settings.json whole and atomically. The caller holds the settings lock.
Task<Status> save_settings_file(const std::filesystem::path& root, const AppSettings& s);

// Saves `next` and only then makes it the settings: a failed save leaves `current` as it was and
// is the result. The caller holds the settings lock.
Task<Status> commit_settings(const std::filesystem::path& root, AppSettings& current, AppSettings next);

// A copy of the settings as they stand.
Task<AppSettings> copy_settings(Locked<AppSettings>& settings);
// Writes settings.json and replaces the settings while holding the lock. A failed write leaves the
// stored values in force, so the page and the next launch see what settings.json holds.
Task<Status> replace_settings(const std::filesystem::path& root, Locked<AppSettings>& settings, AppSettings next);

}  // namespace quarn
