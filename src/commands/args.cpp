#include "commands/args.hpp"

#include <fmt/format.h>

namespace quarn {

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

ArgResult<std::string> decode_instance_id(std::string_view command, std::string_view key, const CommandPayload& args) {
  return decode_required<std::string>(command, key, args, read_instance_id);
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
