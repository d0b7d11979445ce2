#pragma once
// The mods of one instance: the folder "mods" with its jars, the naming rule that switches a
// mod off by renaming it ("x.jar" ⇄ "x.jar.disabled"), and "quarn-meta.json", which keeps the
// catalogue origin of each jar under its enabled file name.
//
// Every operation takes the instance id as the page sent it; an id that is not one plain name
// (see is_plain_name) names no instance and fails with InstanceNotFound before any path is
// formed. Every change of quarn-meta.json goes through update_mod_meta, which holds one lock
// per instance from the read to the save, so overlapping installs and removals keep each
// other's entries.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

inline constexpr std::string_view kDisabledSuffix = ".disabled";

// Blocking. Renames `dir/filename` ⇄ `dir/filename.disabled` (the mod and pack switches); a name
// present in neither form is left alone, and so is the pair when both are present (an Io error
// naming both). The file name must have passed check_filename. Errors: Io.
Status switch_file_enabled(const std::filesystem::path& dir, std::string_view filename, bool enabled);
inline constexpr std::string_view kModMetaFile = "quarn-meta.json";

struct ModEntryMeta {
  std::string project_id;
  std::string version_id;
  std::string version_number;
  std::optional<std::string> project_title;
  std::optional<std::string> icon_url;

  bool operator==(const ModEntryMeta&) const = default;
};

struct InstanceMeta {
  // Keyed by the enabled file name. Written in key order (readers rely on no order).
  std::map<std::string, ModEntryMeta> mods;
  // The mods a boost switched off, by the names they have while off ("x.jar.disabled"): only
  // these are switched back on when the boost goes. Absent (not written) until a boost first
  // runs.
  std::optional<std::set<std::string>> boost_disabled;

  bool operator==(const InstanceMeta&) const = default;
};

struct ModEntry {
  std::string filename;  // the enabled name, also for a disabled mod
  std::uint64_t size = 0;
  bool enabled = true;
  std::optional<std::string> project_id;
  std::optional<std::string> version_id;
  std::optional<std::string> version_number;
  std::optional<std::string> project_title;
  std::optional<std::string> icon_url;

  bool operator==(const ModEntry&) const = default;
};

// A listed mod with the catalogue values of `meta` (or nulls without it).
ModEntry make_mod_entry(std::string filename, std::uint64_t size, bool enabled, const ModEntryMeta* meta);

Result<std::filesystem::path> instance_mods_dir(const std::filesystem::path& root, std::string_view instance_id);
Result<std::filesystem::path> instance_meta_path(const std::filesystem::path& root, std::string_view instance_id);

// A file name taken from outside, used as one entry of an instance folder. Refused ("invalid
// filename"): empty, ".", "..", a slash, a backslash, a colon, NUL or another control
// character; on Windows also reserved device names and a trailing dot or space; a name of the
// launcher's temporary files (is_temporary_file_name).
Status check_filename(std::string_view name);
// A file name that a download is to be stored under: check_filename, then the check of the
// names in a modpack (check_relative_path), so that a name no Windows folder can hold (one of
// < > " | ? *) is refused on every system before anything is fetched, as Other "unsafe path:
// <name>" (cause UnsafePath).
Status check_download_filename(std::string_view name);

// The quarn-meta.json text: pretty JSON, two-space indent, no final line break.
std::string mod_meta_to_text(const InstanceMeta& meta);
// A document that is not JSON, not of the record's shape, or that repeats a record key is
// refused; a file name given twice keeps the later entry.
JsonResult<InstanceMeta> parse_mod_meta(std::string_view text);

// The metadata as stored; a missing or unreadable file reads as empty. Never fails (an
// invalid id reads as empty as well).
Task<InstanceMeta> read_mod_meta(std::filesystem::path root, std::string instance_id);

// Reads, changes and saves the metadata under the instance's lock. A file that is present but
// unreadable is kept aside as "quarn-meta.json.corrupt-<UTC time>" before the new one is
// written. Errors: InstanceNotFound, Io, Json.
using ModMetaEdit = std::function<void(InstanceMeta&)>;
Task<Status> update_mod_meta(std::filesystem::path root, std::string instance_id, ModMetaEdit edit);

// The mods of the instance, ordered by the lower-cased title, else file name. An absent mods
// folder lists as empty and nothing is created. Errors: InstanceNotFound, Io.
Task<Result<std::vector<ModEntry>>> list_mods(std::filesystem::path root, std::string instance_id);

// Renames `name` ⇄ `name.disabled`; a name present in neither form is left alone, and so is
// the pair when both forms are present (an Io error naming both). Errors:
// InstanceNotFound, "invalid filename", Io.
Task<Status> set_mod_file_enabled(std::filesystem::path root, std::string instance_id, std::string filename,
                                  bool enabled);

// Whether the file system reports anything at the path (its own attributes can be read).
bool entry_present(const std::filesystem::path& p);

}  // namespace quarn
