// The Microsoft token service against the loopback fake: request forms byte for byte, and every
// way an answer can be refused.

#include <gtest/gtest.h>

#include "auth/ms/ms_token.hpp"
#include "support/auth/fake_auth_services.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace quarn::ms;
using quarn::test::run_task;
using quarn::testing::FakeAuthServices;
using quarn::testing::FakeResponse;

namespace {

constexpr std::string_view kToken = FakeAuthServices::kTokenPath;

std::shared_ptr<HttpClient> client_for(const FakeAuthServices& fake) { return *ms_http_client(fake.http_config()); }

std::string poll_text(FakeAuthServices& fake, FakeResponse reply) {
  fake.set_reply(kToken, std::move(reply));
  auto r = run_task(poll_device_token(*client_for(fake), "dc"));
  if (r) return *r ? "tokens" : "pending";
  return display_app_error(r.error());
}

TEST(MsToken, DeviceCodeRequestAndAnswer) {
  FakeAuthServices fake;
  auto code = run_task(request_device_code(fake.http_config()));
  ASSERT_TRUE(code) << display_app_error(code.error());
  EXPECT_EQ(code->device_code, fake.last_device_code());
  EXPECT_EQ(code->interval, 5);
  EXPECT_EQ(to_compact(device_code_to_json(*code)).substr(0, 16), R"({"device_code":")");
  auto j = device_code_to_json(*code);
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"device_code", "user_code", "verification_uri", "expires_in", "interval",
                                            "message"}));

  auto reqs = fake.requests_to(FakeAuthServices::kDeviceCodePath);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, "client_id=00000000402b5328&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL");
  EXPECT_EQ(reqs[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(reqs[0].header("user-agent"), "QuarnLauncher/0.1");
}

TEST(MsToken, DeviceCodeRefusals) {
  FakeAuthServices fake;
  struct Case {
    FakeResponse reply;
    std::string starts_with;
  };
  const Case cases[] = {
      {{200, R"({"device_code":"d","user_code":"u","verification_uri":"v","expires_in":900,"message":"m"})"},
       "http: error decoding response body for url (" + fake.origin() +
           "/consumers/oauth2/v2.0/devicecode): missing field `interval`"},
      {{200,
        R"({"device_code":"d","user_code":"u","verification_uri":"v","expires_in":900.0,"interval":5,"message":"m"})"},
       "http: error decoding response body"},
      {{400, R"({"error":"invalid_client"})"},
       "http: HTTP status client error (400 Bad Request) for url (" + fake.origin() +
           "/consumers/oauth2/v2.0/devicecode)"},
      {{200, "<html>"}, "http: error decoding response body"},
  };
  for (const auto& c : cases) {
    fake.set_reply(FakeAuthServices::kDeviceCodePath, c.reply);
    auto r = run_task(request_device_code(fake.http_config()));
    ASSERT_FALSE(r) << c.reply.body;
    EXPECT_TRUE(display_app_error(r.error()).starts_with(c.starts_with)) << display_app_error(r.error());
  }
  // Extra keys are fine.
  fake.set_reply(
      FakeAuthServices::kDeviceCodePath,
      {200,
       R"({"device_code":"d","user_code":"u","verification_uri":"v","expires_in":-1,"interval":0,"message":"m","x":[]})"});
  EXPECT_TRUE(run_task(request_device_code(fake.http_config())));
}

TEST(MsToken, PollAnswers) {
  FakeAuthServices fake;
  struct Case {
    FakeResponse reply;
    std::string result;
  };
  const Case cases[] = {
      {{400, R"({"error":"authorization_pending","error_description":"wait"})"}, "pending"},
      {{400, R"({"error":"authorization_declined","error_description":"no"})"}, "auth declined"},
      {{400, R"({"error":"expired_token"})"}, "auth expired"},
      {{400, R"({"error":"slow_down","error_description":null})"}, "auth: slow_down"},
      {{400, R"({"error":"Authorization_Pending"})"}, "auth: Authorization_Pending"},
      {{400, R"({"error_description":"no code"})"},
       R"(auth: unexpected 400 Bad Request: {"error_description":"no code"})"},
      {{502, "<html>Bad gateway</html>", "text/html"}, "auth: unexpected 502 Bad Gateway: <html>Bad gateway</html>"},
      {{599, "x", "text/plain"}, "auth: unexpected 599 <unknown status code>: x"},
      {{418, R"({"error":7})"}, R"(auth: unexpected 418 I'm a teapot: {"error":7})"},
      {{400, "bad \xFF byte"}, "auth: unexpected 400 Bad Request: bad \xEF\xBF\xBD byte"},
      // A cut-off sequence is one invalid sequence: one replacement character, also at the end.
      {{400, "cut \xE2\x82 off \xF0\x9F\x98"}, "auth: unexpected 400 Bad Request: cut \xEF\xBF\xBD off \xEF\xBF\xBD"},
      {{400, "\xE0\x80\xC0\xAF"}, "auth: unexpected 400 Bad Request: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {{200, R"({"access_token":"a","expires_in":1})"}, "json: missing field `refresh_token`"},
      {{200, R"({"access_token":"a","refresh_token":"r","expires_in":1e3})"},
       "json: invalid type: floating point `1000.0`, expected i64"},
      {{200, R"({"error":"authorization_pending","access_token":"a","refresh_token":"r","expires_in":-5})"}, "tokens"},
      {{200, R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775807})"}, "tokens"},
  };
  for (const auto& c : cases) EXPECT_EQ(poll_text(fake, c.reply), c.result) << c.reply.body;

  // Microsoft's answer that does not read is Microsoft's, never the launcher's own damaged data;
  // an error answer without its code is the service's status.
  const std::pair<FakeResponse, std::string> causes[] = {
      {{200, R"({"access_token":"a","expires_in":1})"}, "answer_unreadable"},
      {{200, "<html>"}, "answer_unreadable"},
      {{502, "<html>Bad gateway</html>", "text/html"}, "http_status"},
  };
  for (const auto& [reply, kind] : causes) {
    fake.set_reply(kToken, reply);
    auto r = run_task(poll_device_token(*client_for(fake), "dc"));
    ASSERT_FALSE(r) << reply.body;
    auto failure = failure_to_json(r.error());
    EXPECT_EQ(failure["kind"], kind) << reply.body;
    EXPECT_EQ(failure["host"], "login.live.com") << reply.body;
    EXPECT_EQ(failure["path"], std::string(kToken)) << reply.body;
  }
}

TEST(MsToken, PollForm) {
  FakeAuthServices fake;
  fake.set_reply(kToken, {400, R"({"error":"authorization_pending"})"});
  ASSERT_TRUE(run_task(poll_device_token(*client_for(fake), "DC+/= x")));
  auto req = fake.requests_to(kToken).at(0);
  EXPECT_EQ(req.body,
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=00000000402b5328&"
            "device_code=DC%2B%2F%3D+x");
  EXPECT_EQ(req.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.header("user-agent"), "QuarnLauncher/0.1");
}

TEST(MsToken, RefreshAndCodeGrants) {
  FakeAuthServices fake;
  auto refresh = fake.issue_refresh_token();
  auto tokens = run_task(refresh_ms_token(*client_for(fake), refresh));
  ASSERT_TRUE(tokens) << display_app_error(tokens.error());
  EXPECT_EQ(tokens->access_token, fake.last_ms_access_token());
  EXPECT_EQ(tokens->refresh_token, fake.last_ms_refresh_token());
  EXPECT_EQ(
      fake.requests_to(kToken).at(0).body,
      "grant_type=refresh_token&client_id=00000000402b5328&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL&"
      "refresh_token=" +
          refresh);

  fake.add_auth_code("M.C1_code");
  fake.clear_requests();
  ASSERT_TRUE(run_task(exchange_auth_code(*client_for(fake), "M.C1_code")));
  EXPECT_EQ(fake.requests_to(kToken).at(0).body,
            "client_id=00000000402b5328&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL&code=M.C1_code&"
            "redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf&grant_type=authorization_code");

  // Refused: the status names the failure; the OAuth error in the body does not reach the caller.
  auto refused = run_task(refresh_ms_token(*client_for(fake), "revoked"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(display_app_error(refused.error()),
            "http: HTTP status client error (400 Bad Request) for url (" + fake.origin() + "/oauth20_token.srf)");

  // A token answer without a refresh token is a decoding failure here, not Json.
  fake.set_reply(kToken, {200, R"({"access_token":"a","expires_in":1})"});
  auto partial = run_task(refresh_ms_token(*client_for(fake), "x"));
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().kind, ErrorKind::Http);
  EXPECT_NE(display_app_error(partial.error()).find("missing field `refresh_token`"), std::string::npos);
}

TEST(MsToken, AMalformedTokenAnswerIsNotQuotedInTheError) {
  FakeAuthServices fake;
  fake.set_reply(kToken, {200, R"({"access_token":"SECRET-PART)"
                               "\x01"
                               R"(","refresh_token":"r","expires_in":1})"});
  auto polled = run_task(poll_device_token(*client_for(fake), "dc"));
  ASSERT_FALSE(polled);
  EXPECT_EQ(display_app_error(polled.error()).find("SECRET"), std::string::npos) << display_app_error(polled.error());
  auto refreshed = run_task(refresh_ms_token(*client_for(fake), "x"));
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(display_app_error(refreshed.error()).find("SECRET"), std::string::npos);
}

TEST(MsToken, ADeadServiceIsATransportError) {
  FakeAuthServices fake;
  auto config = fake.http_config();
  for (auto& [from, to] : config.origin_overrides) to = "http://127.0.0.1:1";
  auto r = run_task(request_device_code(config));
  ASSERT_FALSE(r);
  EXPECT_TRUE(display_app_error(r.error()).starts_with("http: error sending request for url (http://127.0.0.1:1/"))
      << display_app_error(r.error());
}

}  // namespace
