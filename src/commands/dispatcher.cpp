#include "commands/dispatcher.hpp"

#include <array>
#include <exception>
#include <unordered_map>

#include "handlers/auth.hpp"
#include "commands/args.hpp"
#include "commands/results.hpp"
#include "commands/route.hpp"
#include "handlers/crash.hpp"
#include "handlers/instance.hpp"
#include "handlers/launch.hpp"
#include "handlers/modpack.hpp"
#include "handlers/mods.hpp"
#include "handlers/settings.hpp"
#include "handlers/skin.hpp"
#include "handlers/tuning.hpp"
#include "handlers/updater.hpp"
#include "handlers/versions.hpp"

namespace quarn {

namespace {

constexpr std::string_view kCheckPassword = "tuning_check_password";

struct CommandEntry {
  std::string_view name;
  CommandFn run;
};

// The command table. Arguments are listed in the order they are decoded; the first refusal is
// the reply. The commands marked "handle" get the caller's handle (events, windows).
std::vector<CommandEntry> build_table() {
  return {
      // Instances
      {"list_instances", route(list_instances)},
      {"rename_instance", route(rename_instance, instance_id_arg("id"), string_arg("name"))},
      {"set_instance_loader", route(set_instance_loader, instance_id_arg("id"), loader_arg("loader"))},
      {"update_instance_ram",
       route(update_instance_ram, instance_id_arg("id"), u32_arg("minRamMb"), u32_arg("maxRamMb"))},
      {"create_instance", route(create_instance, string_arg("name"), string_arg("versionId"))},
      {"duplicate_instance", route(duplicate_instance, instance_id_arg("id"))},
      {"delete_instance", route(delete_instance, instance_id_arg("id"))},
      {"open_instance_folder", route(open_instance_folder, instance_id_arg("instanceId"))},
      // Settings
      {"get_settings", route(get_settings)},
      {"save_settings", route(save_settings, settings_arg("settings"))},
      {"get_data_folder", route(get_data_folder)},
      // Game versions
      {"list_versions", route(list_versions_command, bool_arg("includeSnapshots"))},
      // Launch (handle)
      {"launch_instance", route_with_handle(launch_instance, instance_id_arg("instanceId"), join_server_arg("server"))},
      {"stop_instance", route(stop_instance, instance_id_arg("instanceId"))},
      // Accounts and skins (auth_open_window: handle)
      {"list_accounts", route(list_accounts_command)},
      {"set_active_account", route(set_active_account_command, string_arg("uuid"))},
      {"remove_account", route(remove_account_command, string_arg("uuid"))},
      {"auth_open_window", route_with_handle(auth_open_window)},
      {"auth_start", route(auth_start_command)},
      {"auth_poll", route(auth_poll_command)},
      {"auth_cancel", route(auth_cancel_command)},
      {"skin_current", route(skin_current, string_arg("uuid"))},
      {"skin_upload", route(skin_upload, string_arg("uuid"), string_arg("variant"), string_arg("pngBase64"))},
      {"skin_reset", route(skin_reset, string_arg("uuid"))},
      // Mods, resource packs, modpacks (install_modpack: handle)
      {"list_instance_mods", route(list_instance_mods_command, instance_id_arg("instanceId"))},
      {"install_mod", route(install_mod_command, install_mod_args_arg("args"))},
      {"remove_instance_mod",
       route(remove_instance_mod_command, instance_id_arg("instanceId"), string_arg("filename"))},
      {"set_mod_enabled",
       route(set_mod_enabled_command, instance_id_arg("instanceId"), string_arg("filename"), bool_arg("enabled"))},
      {"list_instance_resources",
       route(list_instance_resources_command, instance_id_arg("instanceId"), string_arg("subdir"))},
      {"install_resource", route(install_resource_command, instance_id_arg("instanceId"), string_arg("subdir"),
                                 string_arg("url"), string_arg("filename"), optional_string_arg("sha1"))},
      {"remove_instance_resource", route(remove_instance_resource_command, instance_id_arg("instanceId"),
                                         string_arg("subdir"), string_arg("filename"))},
      {"set_resource_enabled", route(set_resource_enabled_command, instance_id_arg("instanceId"), string_arg("subdir"),
                                     string_arg("filename"), bool_arg("enabled"))},
      {"install_modpack", route_with_handle(install_modpack_command, install_modpack_args_arg("args"))},
      // Performance tuning (tuning_mega_boost, fps_boost: handle)
      {"set_pvp_settings", route(set_pvp_settings, instance_id_arg("instanceId"), bool_arg("enable"))},
      {"tuning_set_pvp_boost", route(tuning_set_pvp_boost, instance_id_arg("instanceId"), bool_arg("enable"))},
      {"tuning_list_resourcepacks", route(tuning_list_resourcepacks_command, instance_id_arg("instanceId"))},
      {"tuning_set_resourcepack_enabled", route(tuning_set_resourcepack_enabled_command, instance_id_arg("instanceId"),
                                                string_arg("filename"), bool_arg("enabled"))},
      {"tuning_disable_all_resourcepacks",
       route(tuning_disable_all_resourcepacks_command, instance_id_arg("instanceId"))},
      {"tuning_ultra_boost", route(tuning_ultra_boost, instance_id_arg("instanceId"))},
      {"tuning_revert_ultra_boost", route(tuning_revert_ultra_boost, instance_id_arg("instanceId"))},
      {"tuning_set_dorvo_flags", route(tuning_set_dorvo_flags, bool_arg("enabled"))},
      {"tuning_set_fast_start", route(tuning_set_fast_start, bool_arg("enabled"))},
      {"tuning_install_lag_fix",
       route(tuning_install_lag_fix, instance_id_arg("instanceId"), optional_string_arg("jobId"))},
      {"tuning_install_hardcore", route(tuning_install_hardcore)},
      {"tuning_detect_gpu", route(tuning_detect_gpu)},
      {"tuning_mega_boost", route_with_handle(tuning_mega_boost, instance_id_arg("instanceId"))},
      {"fps_boost", route_with_handle(fps_boost_command, instance_id_arg("instanceId"), optional_string_arg("jobId"))},
      {"cancel_job", route(cancel_job, string_arg("jobId"))},
      // Crash analysis
      {"analyze_crash", route(analyze_crash, instance_id_arg("instanceId"))},
      {"fix_missing_mod", route(fix_missing_mod, instance_id_arg("instanceId"), string_arg("modId"))},
      {"fix_outdated_mod", route(fix_outdated_mod, instance_id_arg("instanceId"), string_arg("modId"))},
      {"fix_crashing_mod", route(fix_crashing_mod, instance_id_arg("instanceId"), string_arg("filename"))},
      {"fix_oom", route(fix_oom, instance_id_arg("instanceId"), u32_arg("newMaxRamMb"))},
      // Self-update (apply_update: handle)
      {"check_update", route(check_update_command)},
      {"apply_update", route_with_handle(apply_update_command, string_arg("url"))},
  };
}

struct Table {
  std::vector<CommandEntry> entries = build_table();
  std::unordered_map<std::string_view, const CommandEntry*> by_name;
  std::vector<std::string_view> names;

  Table() {
    for (const auto& e : entries) {
      by_name.emplace(e.name, &e);
      names.push_back(e.name);
    }
    names.push_back(kCheckPassword);
  }
};

const Table& table() {
  static const Table t;
  return t;
}

Task<void> run_task(const CommandEntry* entry, CommandCall call, ReplyFn reply) {
  CommandReply answer;
  try {
    answer = co_await entry->run(std::move(call));
  } catch (const std::exception& ex) {
    // Handlers return errors as values; this only keeps the promise of exactly one reply
    // should a library throw past them.
    answer = refusal_reply(std::string("command `") + std::string(entry->name) + "` failed: " + ex.what());
  }
  reply(std::move(answer));
}

void answer_check_password(CommandRequest& request, const AppState& state) {
  auto password = decode_string(kCheckPassword, "password", request.args);
  if (!password) {
    request.reply(refusal_reply(password.error(), Cause::BadArgument, kCheckPassword));
    return;
  }
  request.reply(value_reply(Json(tuning_check_password(*password, state))));
}

}  // namespace

bool dispatch_command(CommandRequest request, const AppState& state) {
  if (request.name == kCheckPassword) {
    answer_check_password(request, state);
    return true;
  }
  const auto& t = table();
  auto it = t.by_name.find(request.name);
  if (it == t.by_name.end()) return false;
  CommandCall call{std::move(request.name), std::move(request.args), std::move(request.handle), state};
  Runtime::shared().spawn(run_task(it->second, std::move(call), std::move(request.reply)));
  return true;
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

void dispatch_or_refuse(CommandRequest request, const AppState& state) {
  // The request is taken over by dispatch_command only when it is handled; keep what the
  // refusal needs.
  std::string name = request.name;
  auto reply = std::make_shared<ReplyFn>(std::move(request.reply));
  request.reply = [reply](CommandReply r) { (*reply)(std::move(r)); };
  if (!dispatch_command(std::move(request), state))
    (*reply)(refusal_reply(command_not_found_text(name), Cause::UnknownCommand, name));
}

std::span<const std::string_view> command_names() { return table().names; }

}  // namespace quarn
