#include "commands/results.hpp"

namespace quarn {

namespace {
Json text_list(const std::vector<std::string>& v) {
  Json list = Json::array();
  for (const auto& s : v) list.push_back(s);
  return list;
}
Json optional_text(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

Json to_reply_json(const Instance& v) { return instance_to_json(v); }
Json to_reply_json(const AppSettings& v) { return serialize_app_settings(v); }
Json to_reply_json(const AccountStore& v) { return account_store_to_json(v); }

Json to_reply_json(const GpuInfo& v) {
  Json j = Json::object();
  j["vendor"] = v.vendor;
  j["name"] = v.name;
  j["supports_mesh_shaders"] = v.supports_mesh_shaders;
  return j;
}

Json to_reply_json(const LagFixResult& v) {
  Json j = Json::object();
  j["installed"] = text_list(v.installed);
  j["already_present"] = text_list(v.already_present);
  j["skipped"] = text_list(v.skipped);
  j["errors"] = text_list(v.errors);
  return j;
}

Json to_reply_json(const PvpBoostResult& v) {
  Json j = Json::object();
  j["disabled"] = text_list(v.disabled);
  j["enabled"] = text_list(v.enabled);
  return j;
}

Json to_reply_json(const RevertUltraBoostResult& v) {
  Json j = Json::object();
  j["sodium_deleted"] = v.sodium_deleted;
  j["options_reset"] = v.options_reset;
  j["gpu_registry_removed"] = v.gpu_registry_removed;
  return j;
}

Json to_reply_json(const HardcoreInstallResult& v) {
  Json j = Json::object();
  j["instance_id"] = v.instance_id;
  j["installed"] = text_list(v.installed);
  j["already"] = v.already;
  j["disabled"] = text_list(v.disabled);
  j["errors"] = text_list(v.errors);
  return j;
}

Json to_reply_json(const MegaBoostResult& v) {
  Json j = Json::object();
  j["gpu"] = to_reply_json(v.gpu);
  j["fps_mods"] = v.fps_mods;
  j["nvidium_installed"] = v.nvidium_installed;
  j["ultra_boost"] = v.ultra_boost;
  return j;
}

Json to_reply_json(const UpdateInfo& v) {
  Json j = Json::object();
  j["current_version"] = v.current_version;
  j["latest_version"] = v.latest_version;
  j["download_url"] = v.download_url;
  j["notes"] = optional_text(v.notes);
  j["update_available"] = v.update_available;
  return j;
}

CommandReply value_reply(const Json& value) {
  try {
    return {true, to_compact(value)};
  } catch (const std::exception& ex) {
    return refusal_reply(std::string("JSON error: ") + ex.what());
  }
}

CommandReply error_reply(const AppError& error) {
  // An error text can carry bytes of a file name that are not UTF-8; they are replaced, never
  // allowed to make the reply itself fail.
  return {false, app_error_to_json(error).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

CommandReply refusal_reply(std::string_view text) { return {false, to_compact(Json(std::string(text)))}; }

}  // namespace quarn
