#include "handlers/mods.hpp"

#include "core/paths.hpp"
#include "mods/update_mod.hpp"
#include "mods/remove_mod.hpp"

namespace quarn {

Json to_reply_json(const ModEntry& v) {
  Json o = Json::object();
  o["filename"] = v.filename;
  o["size"] = v.size;
  o["enabled"] = v.enabled;
  o["project_id"] = json_or_null(v.project_id);
  o["version_id"] = json_or_null(v.version_id);
  o["version_number"] = json_or_null(v.version_number);
  o["project_title"] = json_or_null(v.project_title);
  o["icon_url"] = json_or_null(v.icon_url);
  return o;
}

Json to_reply_json(const ResourceEntry& v) {
  Json o = Json::object();
  o["filename"] = v.filename;
  o["enabled"] = v.enabled;
  o["size"] = v.size;
  return o;
}

Json to_reply_json(const ModrinthInstallReport& v) {
  Json skipped = Json::array();
  for (const auto& s : v.skipped) {
    Json o = Json::object();
    o["mod_id"] = s.mod_id;
    o["reason"] = s.reason;
    o["failure"] = s.error ? Json(failure_to_json(*s.error)) : Json(nullptr);
    skipped.push_back(std::move(o));
  }
  Json o = Json::object();
  o["installed"] = v.installed;
  o["skipped"] = std::move(skipped);
  return o;
}

Task<Result<std::vector<ModEntry>>> list_instance_mods_command(std::string instance_id, const AppState& state) {
  co_return co_await list_mods(*state.root, std::move(instance_id));
}

Task<Result<ModEntry>> install_mod_command(InstallModArgs args, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, args.instance_id);
  co_return co_await install_mod(*state.http, *state.root, std::move(args));
}

Task<Status> remove_instance_mod_command(std::string instance_id, std::string filename, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await remove_mod(*state.root, std::move(instance_id), std::move(filename));
}

Task<Status> set_mod_enabled_command(std::string instance_id, std::string filename, bool enabled,
                                     const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await set_mod_file_enabled(*state.root, std::move(instance_id), std::move(filename), enabled);
}

Task<Result<std::vector<ResourceEntry>>> list_instance_resources_command(std::string instance_id, std::string subdir,
                                                                         const AppState& state) {
  co_return co_await list_instance_resources(*state.root, std::move(instance_id), std::move(subdir));
}

Task<Result<std::string>> install_resource_command(std::string instance_id, std::string subdir, std::string url,
                                                   std::string filename, std::optional<std::string> sha1,
                                                   const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await install_resource(*state.http, *state.root, std::move(instance_id), std::move(subdir),
                                      std::move(url), std::move(filename), std::move(sha1));
}

Task<Status> set_resource_enabled_command(std::string instance_id, std::string subdir, std::string filename,
                                          bool enabled, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await set_resource_enabled(*state.root, std::move(instance_id), std::move(subdir), std::move(filename),
                                          enabled);
}

Task<Status> remove_instance_resource_command(std::string instance_id, std::string subdir, std::string filename,
                                              const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, instance_id);
  co_return co_await remove_instance_resource(*state.root, std::move(instance_id), std::move(subdir),
                                              std::move(filename));
}

}  // namespace quarn
