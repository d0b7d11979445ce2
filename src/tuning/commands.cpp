#include "tuning/commands.hpp"

#include "tuning/access.hpp"

namespace quarn {

namespace {
Json text_list(const std::vector<std::string>& v) {
  Json list = Json::array();
  for (const auto& s : v) list.push_back(s);
  return list;
}
}  // namespace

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

bool tuning_check_password(std::string_view password, const AppState& state) {
  return check_tuning_password(password, state.config->tuning_access_code);
}

}  // namespace quarn
