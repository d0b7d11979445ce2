#include "commands/args.hpp"

#include <fmt/format.h>

namespace quarn {

JsonResult<InstallModArgs> read_install_mod_args(const Json& v) {
  InstallModArgs a;
  RecordReader r(v, "InstallModArgs");
  r.required("instance_id", a.instance_id, as_string())
      .required("url", a.url, as_string())
      .required("filename", a.filename, as_string())
      .optional("sha1", a.sha1, as_string())
      .optional("project_id", a.project_id, as_string())
      .optional("version_id", a.version_id, as_string())
      .optional("version_number", a.version_number, as_string())
      .optional("project_title", a.project_title, as_string())
      .optional("icon_url", a.icon_url, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return a;
}

JsonResult<InstallModpackArgs> read_install_modpack_args(const Json& v) {
  InstallModpackArgs a;
  RecordReader r(v, "InstallModpackArgs");
  r.required("mrpack_url", a.mrpack_url, as_string())
      .required("project_id", a.project_id, as_string())
      .required("version_id", a.version_id, as_string())
      .required("version_number", a.version_number, as_string())
      .optional("name", a.name, as_string())
      .optional("icon_url", a.icon_url, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return a;
}

JsonResult<JoinServer> read_join_server(const Json& v) {
  JoinServer s;
  RecordReader r(v, "JoinServer");
  r.required("host", s.host, as_string()).required<std::uint16_t>("port", s.port, json_u16);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return s;
}

std::string arg_refusal(std::string_view command, std::string_view key, std::string_view inner) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, inner);
}

ArgResult<const Json*> find_arg(std::string_view command, std::string_view key, const CommandPayload& args) {
  if (std::holds_alternative<BytesPayload>(args)) {
    return std::unexpected(arg_refusal(
        command, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key)));
  }
  const Json& doc = std::get<Json>(args);
  if (!doc.is_object()) return static_cast<const Json*>(nullptr);
  auto it = doc.find(key);
  if (it == doc.end()) return static_cast<const Json*>(nullptr);
  return &*it;
}

ArgResult<std::string> decode_string(std::string_view command, std::string_view key, const CommandPayload& args) {
  return decode_required<std::string>(command, key, args, json_string);
}

ArgResult<bool> decode_bool(std::string_view command, std::string_view key, const CommandPayload& args) {
  return decode_required<bool>(command, key, args, json_bool);
}

ArgResult<std::uint32_t> decode_u32(std::string_view command, std::string_view key, const CommandPayload& args) {
  return decode_required<std::uint32_t>(command, key, args, json_u32);
}

ArgResult<std::optional<std::string>> decode_optional_string(std::string_view command, std::string_view key,
                                                             const CommandPayload& args) {
  return decode_optional<std::string>(command, key, args, json_string);
}

ArgResult<Loader> decode_loader(std::string_view command, std::string_view key, const CommandPayload& args) {
  return decode_required<Loader>(command, key, args, read_loader);
}

ArgResult<AppSettings> decode_settings(std::string_view command, std::string_view key, const CommandPayload& args) {
  return decode_required<AppSettings>(command, key, args, deserialize_app_settings);
}

ArgResult<InstallModArgs> decode_install_mod_args(std::string_view command, std::string_view key,
                                                  const CommandPayload& args) {
  return decode_required<InstallModArgs>(command, key, args, read_install_mod_args);
}

ArgResult<InstallModpackArgs> decode_install_modpack_args(std::string_view command, std::string_view key,
                                                          const CommandPayload& args) {
  return decode_required<InstallModpackArgs>(command, key, args, read_install_modpack_args);
}

ArgResult<std::optional<JoinServer>> decode_join_server(std::string_view command, std::string_view key,
                                                        const CommandPayload& args) {
  return decode_optional<JoinServer>(command, key, args, read_join_server);
}

}  // namespace quarn
