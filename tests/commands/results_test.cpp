#include <gtest/gtest.h>

#include "handlers/auth.hpp"
#include "auth/ms/ms_token.hpp"
#include "commands/results.hpp"
#include "handlers/crash.hpp"
#include "handlers/instance.hpp"
#include "handlers/tuning.hpp"
#include "handlers/updater.hpp"

using namespace quarn;

namespace {

std::string ok_json(const CommandReply& r) {
  EXPECT_TRUE(r.ok) << r.json;
  return r.json;
}

TEST(CommandResults, RecordsKeepEveryKeyInOrder) {
  EXPECT_EQ(ok_json(encode_reply(Status{})), "null");
  EXPECT_EQ(ok_json(encode_reply(Result<std::optional<Instance>>(std::nullopt))), "null");
  EXPECT_EQ(ok_json(encode_reply(Result<std::vector<Instance>>({}))), "[]");
  EXPECT_EQ(ok_json(encode_reply(Result<AccountStore>(AccountStore{}))), R"({"accounts":[],"active_uuid":null})");
  EXPECT_EQ(ok_json(encode_reply(Result<PvpBoostResult>(PvpBoostResult{{"a.jar"}, {}, {{"b.jar", "b.jar.disabled"}}}))),
            R"({"disabled":["a.jar"],"enabled":[],"skipped":[{"file":"b.jar","blocked_by":"b.jar.disabled"}]})");
  EXPECT_EQ(
      ok_json(encode_reply(Result<UpdateInfo>(UpdateInfo{"0.17.3", "0.18.0", "https://x/y", std::nullopt, true}))),
      R"({"current_version":"0.17.3","latest_version":"0.18.0","download_url":"https://x/y","notes":null,)"
      R"("update_available":true})");
  EXPECT_EQ(ok_json(encode_reply(
                Result<HardcoreInstallResult>(HardcoreInstallResult{"id", {"a"}, 18446744073709551615u, {}, {}}))),
            R"({"instance_id":"id","installed":["a"],"already":18446744073709551615,"disabled":[],"errors":[],)"
            R"("failures":[]})");
  ms::DeviceCode code{"d", "U", "https://v", 900, -1, "m"};
  EXPECT_EQ(
      ok_json(encode_reply(Result<Json>(ms::device_code_to_json(code)))),
      R"({"device_code":"d","user_code":"U","verification_uri":"https://v","expires_in":900,"interval":-1,"message":"m"})");
  MegaBoostResult mega;
  mega.gpu = {"NVIDIA", "RTX", true};
  EXPECT_EQ(
      ok_json(encode_reply(Result<MegaBoostResult>(mega))),
      R"({"gpu":{"vendor":"NVIDIA","name":"RTX","supports_mesh_shaders":true},"fps_mods":{},)"
      R"("nvidium_installed":false,"ultra_boost":{"options_written":false,"sodium_written":false,"gpu_registry_set":false,)"
      R"("dorvo_enabled":false,"skipped":[]}})");
  EXPECT_EQ(ok_json(encode_reply(Result<std::uint64_t>(3))), "3");
  EXPECT_EQ(ok_json(encode_reply(Result<bool>(false))), "false");
}

TEST(CommandResults, TextsAreEscapedAndUtf8StaysAsItIs) {
  CrashAnalysis analysis;
  analysis.log_path = "C:\\Users\\a \"b\"\\latest.log";
  analysis.raw_excerpt = "line 1\nline 2\t\x01 Über 🎮";
  auto reply = encode_reply(Result<CrashAnalysis>(analysis));
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.json.find('\n'), std::string::npos);
  EXPECT_NE(reply.json.find("Über 🎮"), std::string::npos);
  EXPECT_NE(reply.json.find(R"("crash_path":null)"), std::string::npos);
  auto back = parse_json(reply.json);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["log_path"], *analysis.log_path);
  EXPECT_EQ((*back)["raw_excerpt"], analysis.raw_excerpt);
  EXPECT_EQ((*back)["issues"], Json::array());
}

TEST(CommandResults, ErrorsAreJsonStringsWithTheirCauseBeside) {
  EXPECT_EQ(
      encode_reply(Result<Instance>(fail(AppError::instance_not_found("a\"b")))),
      (CommandReply{false, R"("instance not found: a\"b")", R"({"kind":"instance_not_found","subject":"a\"b"})"}));
  // A file name that is not UTF-8 must not break the reply, nor its cause.
  auto odd = error_reply(AppError::io(std::make_error_code(std::errc::permission_denied), "cannot open \xff\xfe"));
  EXPECT_FALSE(odd.ok);
  EXPECT_TRUE(parse_json(odd.json)) << odd.json;
  auto cause = parse_json(odd.failure);
  ASSERT_TRUE(cause) << odd.failure;
  EXPECT_EQ((*cause)["kind"], "access_denied");
  EXPECT_EQ(refusal_reply("Command x not found", Cause::UnknownCommand, "x"),
            (CommandReply{false, R"("Command x not found")", R"({"kind":"unknown_command","subject":"x"})"}));
  // A result carries no cause.
  EXPECT_EQ(encode_reply(Result<bool>(true)), (CommandReply{true, "true"}));
}

}  // namespace
