#pragma once
// The crash dialog's fix for an outdated mod: the catalogue's current jar in place of the old one.

#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"

namespace quarn {

// Updates the installed jar of the mod (an enabled one first; the one of its catalogue project,
// else one that declares the mod id) to the catalogue's file, as the mod list's update does
// (update_mod); with no such jar the file is added. A jar of another mod under the file's name
// stops the fix before anything changes. Afterwards any other jar of the same catalogue
// project, and any other enabled jar that declares the same mod id, is switched off, so that the
// loader does not find the mod twice.
// True when a jar was installed, false when the catalogue offers none for the instance.
Task<Result<bool>> update_outdated_mod(HttpClient& http, const std::filesystem::path& root,
                                       Locked<InstanceStore>& instances, std::string instance_id, std::string mod_id);

}  // namespace quarn
