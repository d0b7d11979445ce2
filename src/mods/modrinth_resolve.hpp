#pragma once
// The crash fixes' way to fetch a mod: the first catalogue version of the project for the
// instance's loader and game version, its primary file installed with catalogue metadata.

#include <optional>
#include <string>
#include <string_view>

#include <filesystem>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "mods/download_mod.hpp"

namespace quarn {

// The loader name the catalogue is asked with; a vanilla instance is asked as "fabric".
std::string_view modrinth_loader_for(Loader loader);

// The file to install: the primary file of the first version, with its catalogue metadata.
// Nothing when the catalogue offers no version (refused, unreadable or empty answer).
// Errors: InstanceNotFound, Http (no answer to the versions request), Other "no files" (the
// first version has no primary file). The instance store is locked only while the instance is
// copied.
Task<Result<std::optional<ModDownload>>> find_modrinth_mod(HttpClient& http, Locked<InstanceStore>& instances,
                                                           std::string instance_id, std::string mod_id);

// That file, installed with download_mod. True when a jar was installed, false when the catalogue
// offers none. Errors: those of find_modrinth_mod and every download_mod failure.
Task<Result<bool>> resolve_modrinth_mod(HttpClient& http, std::filesystem::path root, Locked<InstanceStore>& instances,
                                        std::string instance_id, std::string mod_id);

}  // namespace quarn
