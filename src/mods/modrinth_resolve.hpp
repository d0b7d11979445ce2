#pragma once
// The crash fixes' way to fetch a mod: the first catalogue version of the project for the
// instance's loader and game version, its primary file installed with catalogue metadata.

#include <string>
#include <string_view>

#include <filesystem>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"

namespace quarn {

// The loader name the catalogue is asked with; a vanilla instance is asked as "fabric".
std::string_view modrinth_loader_for(Loader loader);

// True when a jar was installed, false when the catalogue offers no version (refused, unreadable
// or empty answer). Errors: InstanceNotFound, Http (no answer to the versions request),
// Other "no files" (the first version has no primary file), and every download_mod failure.
// The instance store is locked only while the instance is copied.
Task<Result<bool>> resolve_modrinth_mod(HttpClient& http, std::filesystem::path root, Locked<InstanceStore>& instances,
                                        std::string instance_id, std::string mod_id);

}  // namespace quarn
