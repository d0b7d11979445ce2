#pragma once
// The page's commands for the mods and packs of one instance. They take the instance id as the
// page sent it (it only names the instance folder; the instance store is not consulted). Those
// that change the folder hold the instance's lock (lock_instance_files) until they reply.

#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "mods/install_mod_args.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"
#include "core/json.hpp"
#include "mods/mod_folder.hpp"
#include "mods/modrinth_install.hpp"
#include "mods/resources.hpp"

namespace quarn {

// The reply records, every field in declaration order, an absent value as null.
Json to_reply_json(const ModEntry& v);
Json to_reply_json(const ResourceEntry& v);
Json to_reply_json(const ModrinthInstallReport& v);

Task<Result<std::vector<ModEntry>>> list_instance_mods_command(std::string instance_id, const AppState& state);
// Catalogue data is recorded only when project_id, version_id and version_number all come.
Task<Result<ModEntry>> install_mod_command(InstallModArgs args, const AppState& state);
// Deletes the jar in both forms, then drops its metadata entry (the file is written in every
// case).
Task<Status> remove_instance_mod_command(std::string instance_id, std::string filename, const AppState& state);
Task<Status> set_mod_enabled_command(std::string instance_id, std::string filename, bool enabled,
                                     const AppState& state);

Task<Result<std::vector<ResourceEntry>>> list_instance_resources_command(std::string instance_id, std::string subdir,
                                                                         const AppState& state);
Task<Result<std::string>> install_resource_command(std::string instance_id, std::string subdir, std::string url,
                                                   std::string filename, std::optional<std::string> sha1,
                                                   const AppState& state);
Task<Status> set_resource_enabled_command(std::string instance_id, std::string subdir, std::string filename,
                                          bool enabled, const AppState& state);
Task<Status> remove_instance_resource_command(std::string instance_id, std::string subdir, std::string filename,
                                              const AppState& state);

}  // namespace quarn
