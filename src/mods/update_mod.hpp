#pragma once
// Updating a mod: another file of the same mod takes the place of the installed one. The mod list
// and the crash help's fix for an outdated mod both go this way.

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "mods/download_mod.hpp"
#include "mods/install_mod_args.hpp"

namespace quarn {

// Puts `download` in place of the installed mod `installed` (its listed, enabled file name) and
// keeps the mod's state: the new jar of a switched-off mod is switched off as well. The old jar
// goes once the new one is in place: removed with its metadata entry when it came from the
// catalogue (it has an entry), switched off and kept when it was put there by hand. A file of
// the new name is replaced only when it is the mod's own (its entry names the same catalogue
// project, or it declares a mod id the old jar declares); a jar of another mod under that name
// stops the update before anything changes. Without `installed` the jar is added enabled, under
// the same rule for a file of its name.
// Errors: InstanceNotFound, "invalid filename", Io ("<name> is not in the mods folder", a name
// taken by another mod's jar), and those of download_mod and remove_mod.
Task<Result<ModEntry>> update_mod(HttpClient& http, std::filesystem::path root, std::string instance_id,
                                  std::optional<std::string> installed, ModDownload download);

// The install_mod command's work: the metadata only when project, version and version number are
// all given; with `replaces` an update of that mod (update_mod), else download_mod.
Task<Result<ModEntry>> install_mod(HttpClient& http, std::filesystem::path root, InstallModArgs args);

}  // namespace quarn
