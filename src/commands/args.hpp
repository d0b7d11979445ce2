#pragma once
// Decoding a command's arguments by key. Every argument kind has one decoder; a refusal is the
// complete text the request is rejected with:
//   invalid args `<key>` for command `<command>`: <what was wrong>
// Argument keys are camelCase; the fields inside a record argument keep the record's
// snake_case names.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/request.hpp"
#include "core/json.hpp"
#include "instance/instance.hpp"
#include "launch/join_server.hpp"
#include "modpack/install_modpack_args.hpp"
#include "mods/install_mod_args.hpp"
#include "settings/settings.hpp"

namespace quarn {

template <class T>
using ArgResult = std::expected<T, std::string>;

// "invalid args `key` for command `command`: inner".
std::string arg_refusal(std::string_view command, std::string_view key, std::string_view inner);

// The value under `key`; nothing when the payload holds no such key (a payload that is not an
// object holds none). A bytes payload refuses every key, optional ones included.
ArgResult<const Json*> find_arg(std::string_view command, std::string_view key, const CommandPayload& args);

template <class T>
ArgResult<T> decode_required(std::string_view command, std::string_view key, const CommandPayload& args,
                             const Converter<T>& convert) {
  auto found = find_arg(command, key, args);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) {
    return std::unexpected(
        arg_refusal(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  auto value = convert(**found);
  if (!value) return std::unexpected(arg_refusal(command, key, value.error()));
  return std::move(*value);
}

// A missing key or null gives no value.
template <class T>
ArgResult<std::optional<T>> decode_optional(std::string_view command, std::string_view key, const CommandPayload& args,
                                            const Converter<T>& convert) {
  auto found = find_arg(command, key, args);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found || (*found)->is_null()) return std::optional<T>{};
  auto value = convert(**found);
  if (!value) return std::unexpected(arg_refusal(command, key, value.error()));
  return std::optional<T>(std::move(*value));
}

// One decoder per argument kind.
ArgResult<std::string> decode_string(std::string_view command, std::string_view key, const CommandPayload& args);
// An instance id in the one form the launcher gives out (is_instance_id); anything else is
// refused before the command runs, so no other text ever names an instance's folder.
ArgResult<std::string> decode_instance_id(std::string_view command, std::string_view key, const CommandPayload& args);
ArgResult<bool> decode_bool(std::string_view command, std::string_view key, const CommandPayload& args);
ArgResult<std::uint32_t> decode_u32(std::string_view command, std::string_view key, const CommandPayload& args);
ArgResult<std::optional<std::string>> decode_optional_string(std::string_view command, std::string_view key,
                                                             const CommandPayload& args);
ArgResult<Loader> decode_loader(std::string_view command, std::string_view key, const CommandPayload& args);
ArgResult<AppSettings> decode_settings(std::string_view command, std::string_view key, const CommandPayload& args);
ArgResult<InstallModArgs> decode_install_mod_args(std::string_view command, std::string_view key,
                                                  const CommandPayload& args);
ArgResult<InstallModpackArgs> decode_install_modpack_args(std::string_view command, std::string_view key,
                                                          const CommandPayload& args);
ArgResult<std::optional<JoinServer>> decode_join_server(std::string_view command, std::string_view key,
                                                        const CommandPayload& args);

// An argument of a command's row in the command table: its key and the decoder of its kind.
template <class T>
struct ArgSpec {
  using Value = T;
  std::string_view key;
  ArgResult<T> (*decode)(std::string_view command, std::string_view key, const CommandPayload& args);
};

inline ArgSpec<std::string> string_arg(std::string_view key) { return {key, decode_string}; }
inline ArgSpec<std::string> instance_id_arg(std::string_view key) { return {key, decode_instance_id}; }
inline ArgSpec<bool> bool_arg(std::string_view key) { return {key, decode_bool}; }
inline ArgSpec<std::uint32_t> u32_arg(std::string_view key) { return {key, decode_u32}; }
inline ArgSpec<std::optional<std::string>> optional_string_arg(std::string_view key) {
  return {key, decode_optional_string};
}
inline ArgSpec<Loader> loader_arg(std::string_view key) { return {key, decode_loader}; }
inline ArgSpec<AppSettings> settings_arg(std::string_view key) { return {key, decode_settings}; }
inline ArgSpec<InstallModArgs> install_mod_args_arg(std::string_view key) { return {key, decode_install_mod_args}; }
inline ArgSpec<InstallModpackArgs> install_modpack_args_arg(std::string_view key) {
  return {key, decode_install_modpack_args};
}
inline ArgSpec<std::optional<JoinServer>> join_server_arg(std::string_view key) { return {key, decode_join_server}; }

}  // namespace quarn
