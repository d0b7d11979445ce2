#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "support/command_harness.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
using quarn::test::Files;

namespace {

TEST(Dispatcher, HandlesExactlyTheFiftyFourCommands) {
  const std::set<std::string_view> expected = {"list_instances",
                                               "rename_instance",
                                               "set_instance_loader",
                                               "update_instance_ram",
                                               "create_instance",
                                               "duplicate_instance",
                                               "delete_instance",
                                               "open_instance_folder",
                                               "get_settings",
                                               "save_settings",
                                               "list_versions",
                                               "launch_instance",
                                               "stop_instance",
                                               "list_accounts",
                                               "set_active_account",
                                               "remove_account",
                                               "auth_open_window",
                                               "auth_start",
                                               "auth_poll",
                                               "auth_cancel",
                                               "skin_current",
                                               "skin_upload",
                                               "skin_reset",
                                               "list_instance_mods",
                                               "install_mod",
                                               "remove_instance_mod",
                                               "set_mod_enabled",
                                               "list_instance_resources",
                                               "install_resource",
                                               "remove_instance_resource",
                                               "set_resource_enabled",
                                               "install_modpack",
                                               "set_pvp_settings",
                                               "tuning_set_pvp_boost",
                                               "tuning_list_resourcepacks",
                                               "tuning_set_resourcepack_enabled",
                                               "tuning_disable_all_resourcepacks",
                                               "tuning_ultra_boost",
                                               "tuning_revert_ultra_boost",
                                               "tuning_set_dorvo_flags",
                                               "tuning_set_fast_start",
                                               "tuning_install_lag_fix",
                                               "tuning_install_hardcore",
                                               "tuning_mega_boost",
                                               "fps_boost",
                                               "cancel_job",
                                               "get_data_folder",
                                               "tuning_detect_gpu",
                                               "tuning_check_password",
                                               "analyze_crash",
                                               "fix_missing_mod",
                                               "fix_outdated_mod",
                                               "fix_crashing_mod",
                                               "fix_oom",
                                               "check_update",
                                               "apply_update"};
  ASSERT_EQ(expected.size(), 56u);
  auto names = command_names();
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()), expected);
  EXPECT_EQ(names.size(), 56u);
}

TEST(Dispatcher, NamesAreMatchedWholeAndExactly) {
  CommandHarness h;
  for (const char* name :
       {"List_instances", "list_instance", "list_instances ", " list_instances", "", "LIST_INSTANCES"}) {
    EXPECT_EQ(h.try_call(name), std::nullopt) << name;
  }
  EXPECT_EQ(command_not_found_text("List_instances"), "Command List_instances not found");
}

TEST(Dispatcher, DispatchOrRefuseAnswersUnknownNamesThroughTheReply) {
  CommandHarness h;
  std::promise<CommandReply> replied;
  CommandRequest request{"nope", Json::object(), [&](CommandReply r) { replied.set_value(std::move(r)); }, nullptr};
  dispatch_or_refuse(std::move(request), h.state());
  EXPECT_EQ(replied.get_future().get(),
            (CommandReply{false, R"("Command nope not found")", R"({"kind":"unknown_command","subject":"nope"})"}));
}

TEST(Dispatcher, ArgumentsAreDecodedInTableOrderBeforeAnyWork) {
  CommandHarness h;
  // Both keys are missing; the first one of the row is reported.
  EXPECT_EQ(h.error("create_instance"),
            "invalid args `name` for command `create_instance`: command create_instance missing required key name");
  EXPECT_EQ(
      h.error("update_instance_ram", R"({"id":"00000012-0000-4000-8000-000000000000","minRamMb":1.5})"),
      "invalid args `minRamMb` for command `update_instance_ram`: invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(h.ok("list_instances"), Json::array()) << "nothing was created by the refused calls";
  // Keys a command does not decode are ignored.
  EXPECT_EQ(h.ok("list_instances", R"({"unused":[1,2],"id":5})"), Json::array());
  // A bytes payload refuses the first argument, and only commands that take none accept it.
  auto bytes = h.try_call("rename_instance", BytesPayload{{0x7b, 0x7d}});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(
      bytes->json,
      R"("invalid args `id` for command `rename_instance`: command rename_instance expected a value for key id but the IPC call used a bytes payload")");
  EXPECT_EQ(h.try_call("get_settings", BytesPayload{})->ok, true);
}

TEST(Dispatcher, ArgumentsAreDecodedBeforeTheCommandsWork) {
  CommandHarness h;
  EXPECT_EQ(h.error("check_update"), "no update source is configured");
  EXPECT_EQ(h.error("launch_instance", R"({"instanceId":"00000014-0000-4000-8000-000000000000","server":null})"),
            "instance not found: 00000014-0000-4000-8000-000000000000");
  EXPECT_EQ(h.error("launch_instance",
                    R"({"instanceId":"00000014-0000-4000-8000-000000000000","server":{"host":"h","port":70000}})"),
            "invalid args `server` for command `launch_instance`: invalid value: integer `70000`, expected u16");
  EXPECT_EQ(h.error("install_mod", R"({"args":{"instance_id":"00000014-0000-4000-8000-000000000000","filename":"f"}})"),
            "invalid args `args` for command `install_mod`: missing field `url`");
  EXPECT_EQ(h.error("fix_oom", R"({"instanceId":"00000014-0000-4000-8000-000000000000","newMaxRamMb":4096})"),
            "instance not found: 00000014-0000-4000-8000-000000000000");
}

TEST(Dispatcher, GpuDetectionRunsAsATaskAndNeverFailsWhateverTheArguments) {
  CommandHarness h;
  for (CommandPayload payload :
       {CommandPayload(Json::object()), CommandPayload(Json::array({1, "x"})), CommandPayload(BytesPayload{{1}})}) {
    auto reply = h.try_call("tuning_detect_gpu", payload);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->ok) << reply->json;
    auto info = parse_json(reply->json).value();
    std::vector<std::string> keys;
    for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"vendor", "name", "supports_mesh_shaders"}));
  }
}

TEST(Dispatcher, TuningPasswordWithoutACodeIsAlwaysRefused) {
  CommandHarness h;
  EXPECT_EQ(h.ok("tuning_check_password", R"({"password":""})"), false);
  EXPECT_EQ(h.ok("tuning_check_password", R"({"password":"anything"})"), false);
  CommandHarness empty_code(Files{{"launcher-config.json", R"({"tuning_access_code":""})"}});
  EXPECT_EQ(empty_code.ok("tuning_check_password", R"({"password":""})"), false);
}

TEST(Dispatcher, TuningPasswordMatchesTheConfiguredCodeExactly) {
  CommandHarness h(Files{{"launcher-config.json", R"({"tuning_access_code":"Kx7-pQ2-zR9w"})"}});
  EXPECT_EQ(h.ok("tuning_check_password", R"({"password":"Kx7-pQ2-zR9w"})"), true);
  for (const char* wrong : {"kx7-pq2-zr9w", "Kx7-pQ2-zR9", "Kx7-pQ2-zR9w ", "", "Kx7-pQ2-zR9x"})
    EXPECT_EQ(h.ok("tuning_check_password", std::string(R"({"password":")") + wrong + "\"}"), false) << wrong;
  EXPECT_EQ(
      h.error("tuning_check_password", R"({"password":12})"),
      "invalid args `password` for command `tuning_check_password`: invalid type: integer `12`, expected a string");
  EXPECT_EQ(h.error("tuning_check_password"),
            "invalid args `password` for command `tuning_check_password`: command tuning_check_password missing "
            "required key password");
}

TEST(Dispatcher, ManyCallsAtOnceEachGetTheirOwnReply) {
  CommandHarness h;
  constexpr int kCalls = 40;
  std::vector<std::future<CommandReply>> answers;
  std::atomic<int> replies{0};
  for (int i = 0; i < kCalls; ++i) {
    auto replied = std::make_shared<std::promise<CommandReply>>();
    answers.push_back(replied->get_future());
    Json args = {{"name", "n" + std::to_string(i)}, {"versionId", "1.21"}};
    CommandRequest request{"create_instance", args,
                           [replied, &replies](CommandReply r) {
                             ++replies;
                             replied->set_value(std::move(r));
                           },
                           nullptr};
    ASSERT_TRUE(dispatch_command(std::move(request), h.state()));
  }
  std::set<std::string> ids;
  for (auto& a : answers) {
    auto reply = a.get();
    ASSERT_TRUE(reply.ok) << reply.json;
    ids.insert((*parse_json(reply.json))["id"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCalls));
  EXPECT_EQ(replies.load(), kCalls);
  EXPECT_EQ(h.ok("list_instances").size(), static_cast<std::size_t>(kCalls));
}

}  // namespace
