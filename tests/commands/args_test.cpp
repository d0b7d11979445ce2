#include <functional>

#include <gtest/gtest.h>

#include "commands/args.hpp"

using namespace quarn;

namespace {

Json doc(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Json();
}

// Each decoder reduced to "refused with this text" or accepted (empty text).
using Decode = std::function<std::string(const CommandPayload&)>;

template <class T>
Decode decoder(ArgResult<T> (*fn)(std::string_view, std::string_view, const CommandPayload&), std::string_view command,
               std::string_view key) {
  return [=](const CommandPayload& p) {
    auto r = fn(command, key, p);
    return r ? std::string() : r.error();
  };
}

struct Case {
  const char* what;
  Decode decode;
  CommandPayload payload;
  std::string refusal;  // empty: accepted
};

TEST(CommandArgs, RefusalTexts) {
  const auto name = decoder(decode_string, "create_instance", "name");
  const auto password = decoder(decode_string, "tuning_check_password", "password");
  const auto min_ram = decoder(decode_u32, "update_instance_ram", "minRamMb");
  const auto loader = decoder(decode_loader, "set_instance_loader", "loader");
  const auto server = decoder(decode_join_server, "launch_instance", "server");
  const auto sha1 = decoder(decode_optional_string, "install_resource", "sha1");
  const auto enabled = decoder(decode_bool, "set_mod_enabled", "enabled");
  const auto mod = decoder(decode_install_mod_args, "install_mod", "args");
  const auto modpack = decoder(decode_install_modpack_args, "install_modpack", "args");
  const auto settings = decoder(decode_settings, "save_settings", "settings");
  const auto instance = decoder(decode_instance_id, "delete_instance", "id");

  const std::string ram = "invalid args `minRamMb` for command `update_instance_ram`: ";
  const std::string srv = "invalid args `server` for command `launch_instance`: ";
  const std::vector<Case> cases = {
      {"missing key", name, doc("{}"),
       "invalid args `name` for command `create_instance`: command create_instance missing required key name"},
      {"array payload holds no keys", name, doc(R"(["name"])"),
       "invalid args `name` for command `create_instance`: command create_instance missing required key name"},
      {"keys are matched with case", name, doc(R"({"Name":"a"})"),
       "invalid args `name` for command `create_instance`: command create_instance missing required key name"},
      {"empty string is a string", name, doc(R"({"name":""})"), ""},
      {"number for a string", password, doc(R"({"password":5})"),
       "invalid args `password` for command `tuning_check_password`: invalid type: integer `5`, expected a string"},
      {"null for a string", password, doc(R"({"password":null})"),
       "invalid args `password` for command `tuning_check_password`: invalid type: null, expected a string"},
      {"bytes payload", name, BytesPayload{{1, 2}},
       "invalid args `name` for command `create_instance`: command create_instance expected a value for key name "
       "but the IPC call used a bytes payload"},
      {"bytes payload, optional key too", sha1, BytesPayload{},
       "invalid args `sha1` for command `install_resource`: command install_resource expected a value for key sha1 "
       "but the IPC call used a bytes payload"},
      {"u32 max", min_ram, doc(R"({"minRamMb":4294967295})"), ""},
      {"u32 zero", min_ram, doc(R"({"minRamMb":0})"), ""},
      {"u32 fraction", min_ram, doc(R"({"minRamMb":2048.5})"),
       ram + "invalid type: floating point `2048.5`, expected u32"},
      {"u32 written as float", min_ram, doc(R"({"minRamMb":2048.0})"),
       ram + "invalid type: floating point `2048.0`, expected u32"},
      {"u32 exponent", min_ram, doc(R"({"minRamMb":1e3})"),
       ram + "invalid type: floating point `1000.0`, expected u32"},
      {"u32 negative", min_ram, doc(R"({"minRamMb":-1})"), ram + "invalid value: integer `-1`, expected u32"},
      {"u32 too large", min_ram, doc(R"({"minRamMb":4294967296})"),
       ram + "invalid value: integer `4294967296`, expected u32"},
      {"u32 as text", min_ram, doc(R"({"minRamMb":"1024"})"), ram + "invalid type: string \"1024\", expected u32"},
      {"instance id", instance, doc(R"({"id":"3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5b"})"), ""},
      {"instance id with a trailing dot", instance, doc(R"({"id":"3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5b."})"),
       "invalid args `id` for command `delete_instance`: `3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5b.` is not an instance "
       "id"},
      {"instance id of dots", instance, doc(R"({"id":"..."})"),
       "invalid args `id` for command `delete_instance`: `...` is not an instance id"},
      {"instance id as a number", instance, doc(R"({"id":5})"),
       "invalid args `id` for command `delete_instance`: invalid type: integer `5`, expected a string"},
      {"boolean", enabled, doc(R"({"enabled":false})"), ""},
      {"number for a boolean", enabled, doc(R"({"enabled":1})"),
       "invalid args `enabled` for command `set_mod_enabled`: invalid type: integer `1`, expected a boolean"},
      {"loader", loader, doc(R"({"loader":"neoforge"})"), ""},
      {"loader in capitals", loader, doc(R"({"loader":"Fabric"})"),
       "invalid args `loader` for command `set_instance_loader`: unknown variant `Fabric`, expected one of "
       "`vanilla`, `fabric`, `forge`, `quilt`, `neoforge`"},
      {"server missing", server, doc(R"({"instanceId":"a"})"), ""},
      {"server null", server, doc(R"({"server":null})"), ""},
      {"server without port", server, doc(R"({"server":{"host":"mc.example"}})"), srv + "missing field `port`"},
      {"server port 70000", server, doc(R"({"server":{"host":"a","port":70000}})"),
       srv + "invalid value: integer `70000`, expected u16"},
      {"server port as float", server, doc(R"({"server":{"host":"a","port":25565.0}})"),
       srv + "invalid type: floating point `25565.0`, expected u16"},
      {"server as text", server, doc(R"({"server":"a:1"})"),
       srv + "invalid type: string \"a:1\", expected struct JoinServer"},
      {"sha1 missing", sha1, doc("{}"), ""},
      {"sha1 null", sha1, doc(R"({"sha1":null})"), ""},
      {"mod args without catalogue title and icon, extra keys", mod,
       doc(R"({"args":{"instance_id":"3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5b","url":"u","filename":"f","sha1":null,"extra":[1]}})"),
       ""},
      {"mod args without url", mod,
       doc(R"({"args":{"instance_id":"3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5b","filename":"f"}})"),
       "invalid args `args` for command `install_mod`: missing field `url`"},
      {"mod args for an id of another form", mod, doc(R"({"args":{"instance_id":"i.","url":"u","filename":"f"}})"),
       "invalid args `args` for command `install_mod`: `i.` is not an instance id"},
      {"mod args null", mod, doc(R"({"args":null})"),
       "invalid args `args` for command `install_mod`: invalid type: null, expected struct InstallModArgs"},
      {"modpack args with null name", modpack,
       doc(R"({"args":{"mrpack_url":"u","project_id":"p","version_id":"v","version_number":"1","name":null}})"), ""},
      {"settings without the defaulted keys", settings,
       doc(R"({"settings":{"default_min_ram_mb":1,"default_max_ram_mb":2}})"), ""},
      {"settings with gc null", settings,
       doc(R"({"settings":{"default_min_ram_mb":1,"default_max_ram_mb":2,"gc":null}})"),
       "invalid args `settings` for command `save_settings`: invalid type: null, expected one of `g1`, `zgc`, "
       "`parallel`"},
      {"settings without the maximum", settings, doc(R"({"settings":{"default_min_ram_mb":1}})"),
       "invalid args `settings` for command `save_settings`: missing field `default_max_ram_mb`"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.payload), c.refusal) << c.what;
}

TEST(CommandArgs, DecodedValues) {
  auto ram = decode_u32("update_instance_ram", "maxRamMb", doc(R"({"maxRamMb":4294967295})"));
  EXPECT_EQ(ram.value(), 4294967295u);

  auto server = decode_join_server("launch_instance", "server", doc(R"({"server":{"port":25565,"host":"h"}})"));
  EXPECT_EQ(server.value(), (JoinServer{"h", 25565}));
  EXPECT_EQ(decode_join_server("launch_instance", "server", doc("{}")).value(), std::nullopt);

  auto mod = decode_install_mod_args(
      "install_mod", "args",
      doc(R"({"args":{"instance_id":"3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5b","url":"u","filename":"f","project_id":"p"}})"));
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->project_id, "p");
  EXPECT_EQ(mod->project_title, std::nullopt);
  EXPECT_EQ(mod->icon_url, std::nullopt);

  auto settings = decode_settings("save_settings", "settings",
                                  doc(R"({"settings":{"default_min_ram_mb":8192,"default_max_ram_mb":1024}})"));
  ASSERT_TRUE(settings);
  EXPECT_EQ(*settings, (AppSettings{8192, 1024, std::nullopt, GcKind::G1, false, false}));

  EXPECT_EQ(decode_loader("set_instance_loader", "loader", doc(R"({"loader":"fabric"})")).value(), Loader::Fabric);
}

}  // namespace
