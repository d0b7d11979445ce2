#pragma once
// Imports one Modrinth modpack archive as a new instance: the archive is downloaded, its
// manifest read, every client file fetched with its digests checked, and the override files
// ("overrides/", then "client-overrides/") written, all inside a staging folder. Only when
// everything is in place is the instance created, the folder moved under the instance's id and
// instances.json saved; a failed import leaves no instance and no folder behind.
//
// Every transfer has a bound checked while it runs: the archive its max_archive_bytes, a file the
// manifest's "fileSize" (max_entry_bytes when it gives none). Files are fetched through the
// shared download pool, several at once; errors name a file by its place in the pack.
//
// Progress goes out as "install:progress" under the instance id "modpack": "modpack-download"
// (0/1 and 1/1), "modpack-files" after each manifest file (its position among all entries,
// from 1; in manifest order, each once the files before it are in place too),
// "modpack-overrides" after override 1, 17, 33, ... and the last one.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "archive/archive_limits.hpp"
#include "core/app_handle.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "modpack/install_modpack_args.hpp"

namespace quarn {

inline constexpr std::string_view kModpackProgressId = "modpack";
// An import's marker, "<id>.import-unfinished" beside its instance folder, from before the folder
// takes its place until instances.json holds its instance. Earlier versions kept it inside the
// folder under this name alone, where a pack's own file of that name can be.
inline constexpr std::string_view kImportUnfinishedMarker = ".import-unfinished";

// Returns the new instance's id. The instance store is locked only to create the record and
// save instances.json, never across a download.
Task<Result<std::string>> install_mrpack(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                         Locked<InstanceStore>& instances, ArchiveLimits limits,
                                         InstallModpackArgs args);

// Whether a name in the instances folder is one an import works under: its staging folder
// ".import-<uuid>" or its downloaded archive ".import-<uuid>.mrpack" (a lower-case UUID).
bool is_import_work_name(std::string_view name);

// Removes what crashed imports left in the instances folder: staging folders (real folders, not
// links) and archives (regular files) named as is_import_work_name says. Only safe while holding
// the data root's lock, when no import runs. Returns how many were removed; failures are skipped.
std::size_t remove_abandoned_imports(const std::filesystem::path& root);

// Removes the instance folders of imports cut off after the folder took its place and before
// instances.json held the instance, when `store` has no record of them: those with the marker
// beside them, and those an earlier version marked inside (a regular file of the marker's name and
// exact text). A folder with a record keeps everything and loses the marker. `store` must be what
// instances.json holds (not defaults in place of an unreadable file). Only safe while holding the
// data root's lock, when no import runs. Returns how many were removed; failures are skipped.
std::size_t remove_unrecorded_imports(const std::filesystem::path& root, const InstanceStore& store);

}  // namespace quarn
