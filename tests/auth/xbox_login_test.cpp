// The Xbox Live, XSTS and Minecraft services chain against the loopback fakes.

#include <gtest/gtest.h>

#include "auth/ms/ms_token.hpp"
#include "auth/ms/xbox_login.hpp"
#include "support/auth/fake_auth_services.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace quarn::ms;
using quarn::test::run_task;
using quarn::testing::FakeAuthServices;
using quarn::testing::FakeResponse;

namespace {

// A Microsoft sign-in as the device-code poll would end it; returns the access token.
std::string ms_sign_in(FakeAuthServices& fake, HttpClient& client) {
  auto tokens = run_task(refresh_ms_token(client, fake.issue_refresh_token()));
  return tokens ? tokens->access_token : "";
}

Result<Account> login(FakeAuthServices& fake) {
  auto client = *ms_http_client(fake.http_config());
  auto access = ms_sign_in(fake, *client);
  return run_task(xbox_minecraft_login(*client, access, "the-refresh-token"));
}

std::string xbl_answer(const std::string& token, const std::string& xui) {
  return R"({"Token":")" + token + R"(","DisplayClaims":{"xui":)" + xui + "}}";
}

TEST(XboxLogin, TheChainBuildsTheAccountFromItsAnswers) {
  FakeAuthServices fake;
  fake.set_player("0123456789abcdefABCDEF0123456789", "Alex_1");
  fake.set_mc_lifetime(86400);
  auto client = *ms_http_client(fake.http_config());
  auto access = ms_sign_in(fake, *client);
  fake.clear_requests();
  auto before = now_utc();
  auto account = run_task(xbox_minecraft_login(*client, access, "the-refresh-token"));
  auto after = now_utc();
  ASSERT_TRUE(account) << display_app_error(account.error());
  EXPECT_EQ(account->uuid, "01234567-89ab-cdef-ABCD-EF0123456789");
  EXPECT_EQ(account->username, "Alex_1");
  EXPECT_EQ(account->mc_access_token, fake.last_mc_access_token());
  EXPECT_EQ(account->ms_refresh_token, "the-refresh-token");
  EXPECT_GE(account->mc_expires_at, before + std::chrono::seconds(86340));
  EXPECT_LE(account->mc_expires_at, after + std::chrono::seconds(86340));

  // Four requests, in order, with their exact bodies and headers.
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].path, "/user/authenticate");
  EXPECT_EQ(
      reqs[0].body,
      R"({"Properties":{"AuthMethod":"RPS","RpsTicket":")" + access +
          R"(","SiteName":"user.auth.xboxlive.com"},"RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  EXPECT_EQ(reqs[0].header("accept"), "application/json");
  EXPECT_EQ(reqs[0].header("x-xbl-contract-version"), "1");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  EXPECT_EQ(reqs[1].path, "/xsts/authorize");
  auto user_token = parse_json(reqs[1].body).value()["Properties"]["UserTokens"][0].get<std::string>();
  EXPECT_TRUE(user_token.starts_with("xbl-user-"));
  EXPECT_EQ(reqs[1].body, R"({"Properties":{"SandboxId":"RETAIL","UserTokens":[")" + user_token +
                              R"("]},"RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
  EXPECT_EQ(reqs[1].header("accept"), "application/json");
  EXPECT_EQ(reqs[2].path, "/authentication/login_with_xbox");
  auto identity = parse_json(reqs[2].body).value()["identityToken"].get<std::string>();
  EXPECT_TRUE(identity.starts_with("XBL3.0 x=" + fake.user_hash() + ";xsts-")) << identity;
  EXPECT_EQ(reqs[2].header("content-type"), "application/json");
  EXPECT_FALSE(reqs[2].header("x-xbl-contract-version"));
  EXPECT_EQ(reqs[3].method, "GET");
  EXPECT_EQ(reqs[3].path, "/minecraft/profile");
  EXPECT_EQ(reqs[3].header("authorization"), "Bearer " + fake.last_mc_access_token());
  for (const auto& r : reqs) EXPECT_EQ(r.header("user-agent"), "QuarnLauncher/0.1") << r.path;
}

TEST(XboxLogin, TheUserHashAlwaysComesFromTheFirstClaimOfStepOne) {
  FakeAuthServices fake;
  fake.set_reply("/user/authenticate", {200, xbl_answer("user-tok", R"([{"uhs":"first"},{"uhs":"second"}])")});
  const std::string xsts_claims[] = {R"([{"uhs":"other"}])", "[]"};
  for (const auto& claims : xsts_claims) {
    fake.set_reply("/xsts/authorize", {200, xbl_answer("xsts-tok", claims)});
    fake.set_reply("/authentication/login_with_xbox", {500, ""});
    fake.clear_requests();
    auto r = login(fake);
    ASSERT_FALSE(r);
    EXPECT_EQ(fake.requests_to("/authentication/login_with_xbox").at(0).body,
              R"({"identityToken":"XBL3.0 x=first;xsts-tok"})");
  }
}

TEST(XboxLogin, RefusalsAndTheirTexts) {
  FakeAuthServices fake;
  const std::string o = fake.origin();
  struct Case {
    std::string path;
    FakeResponse reply;
    std::string text;  // the display text, or its start when it ends with "…"
  };
  const std::string em = "\xE2\x80\x94";
  const Case cases[] = {
      {"/user/authenticate", {200, xbl_answer("t", "[]")}, "auth: no xui claim"},
      {"/user/authenticate",
       {401, ""},
       "http: HTTP status client error (401 Unauthorized) for url (" + o + "/user/authenticate)"},
      {"/user/authenticate",
       {200, R"({"Token":"t"})"},
       "http: error decoding response body for url (" + o + "/user/authenticate): missing field `DisplayClaims`"},
      {"/user/authenticate",
       {200, R"({"Token":"t","Token":"u","DisplayClaims":{"xui":[]}})"},
       "http: error decoding response body…"},
      {"/xsts/authorize",
       {401,
        R"({"Identity":"0","XErr":2148916233,"Message":"","Redirect":"https://start.ui.xboxlive.com/AddChildToFamily"})"},
       "auth: no Xbox account linked to this Microsoft account"},
      {"/xsts/authorize", {401, R"({"XErr":2148916234})"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, R"({"XErr":2148916235})"}, "auth: Xbox Live is not available in your country"},
      {"/xsts/authorize", {401, R"({"XErr":2148916236})"}, "auth: adult verification required"},
      {"/xsts/authorize", {401, R"({"XErr":2148916237})"}, "auth: adult verification required"},
      {"/xsts/authorize",
       {401, R"({"XErr":2148916238})"},
       "auth: account is a child " + em + " needs to be added to a Family"},
      {"/xsts/authorize", {401, R"({"XErr":2148916239})"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, R"({})"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, R"({"XErr":"2148916233"})"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, R"({"XErr":2148916233.0})"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, R"({"XErr":-2148916233})"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, R"({"xerr":2148916233})"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, R"({"XErr":99999999999999999999})"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, R"([2148916233])"}, "auth: XSTS denied"},
      {"/xsts/authorize", {401, "not json"}, "http: error decoding response body…"},
      {"/xsts/authorize",
       {403, R"({"XErr":2148916233})"},
       "http: HTTP status client error (403 Forbidden) for url (" + o + "/xsts/authorize)"},
      {"/authentication/login_with_xbox",
       {429, ""},
       "http: HTTP status client error (429 Too Many Requests) for url (" + o + "/authentication/login_with_xbox)"},
      {"/authentication/login_with_xbox",
       {200, R"({"access_token":"a","expires_in":86400.5})"},
       "http: error decoding response body…"},
      {"/authentication/login_with_xbox",
       {200, R"({"access_token":"a","expires_in":9223372036854775808})"},
       "http: error decoding response body…"},
      {"/minecraft/profile", {404, R"({"error":"NOT_FOUND"})"}, "auth: Microsoft account does not own Minecraft"},
      {"/minecraft/profile",
       {500, ""},
       "http: HTTP status server error (500 Internal Server Error) for url (" + o + "/minecraft/profile)"},
      {"/minecraft/profile",
       {200, R"({"id":"0123456789abcdef0123456789abcdef"})"},
       "http: error decoding response body…"},
      {"/minecraft/profile",
       {200, R"({"id":"0123456789abcdef0123456789abcdeg","name":"x"})"},
       "auth: invalid Minecraft profile id"},
      {"/minecraft/profile",
       {200, R"({"id":"01234567-89ab-cdef-0123-456789abcdef","name":"x"})"},
       "auth: invalid Minecraft profile id"},
      {"/minecraft/profile", {200, R"({"id":"../../etc","name":"x"})"}, "auth: invalid Minecraft profile id"},
  };
  for (const auto& c : cases) {
    fake.set_reply(c.path, c.reply);
    auto r = login(fake);
    fake.clear_reply(c.path);
    ASSERT_FALSE(r) << c.path << " " << c.reply.body;
    auto text = display_app_error(r.error());
    if (c.text.ends_with("…"))
      EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - 3))) << text;
    else
      EXPECT_EQ(text, c.text) << c.path << " " << c.reply.body;
  }
}

TEST(XboxLogin, AFailedStepSendsNothingAfterIt) {
  FakeAuthServices fake;
  fake.set_reply("/user/authenticate", {200, xbl_answer("t", "[]")});
  fake.clear_requests();
  ASSERT_FALSE(login(fake));
  EXPECT_EQ(fake.count("/xsts/authorize"), 0u);
  fake.clear_reply("/user/authenticate");
  fake.set_reply("/xsts/authorize", {401, R"({"XErr":2148916238})"});
  ASSERT_FALSE(login(fake));
  EXPECT_EQ(fake.count("/authentication/login_with_xbox"), 0u);
}

TEST(XboxLogin, ALifetimeUnderAMinuteExpiresInThePast) {
  FakeAuthServices fake;
  fake.set_mc_lifetime(0);
  auto before = now_utc();
  auto account = login(fake);
  ASSERT_TRUE(account) << display_app_error(account.error());
  EXPECT_LE(account->mc_expires_at, now_utc() - std::chrono::seconds(60));
  EXPECT_GE(account->mc_expires_at, before - std::chrono::seconds(60));
  for (auto extreme : {INT64_MAX, INT64_MIN}) {
    fake.set_mc_lifetime(extreme);
    auto far = login(fake);
    ASSERT_TRUE(far) << "an extreme lifetime is clamped, not overflowed";
    EXPECT_EQ(far->mc_expires_at > now_utc(), extreme > 0);
  }
}

TEST(XboxLogin, DashedUuid) {
  const std::pair<std::string, std::string> cases[] = {
      {"0123456789abcdefABCDEF0123456789", "01234567-89ab-cdef-ABCD-EF0123456789"},
      {"01234567-89ab-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
      {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcde"},
      {"", ""},
      {"0123456789abcdef-123456789abcdef", "0123456789abcdef-123456789abcdef"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dashed_uuid(in), out) << in;
}

}  // namespace
