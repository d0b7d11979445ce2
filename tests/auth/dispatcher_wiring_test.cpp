// The account and sign-in commands through the real dispatcher: argument refusals, replies as
// the page receives them, and a whole device-code sign-in.

#include <gtest/gtest.h>

#include "auth/store/account_tokens.hpp"
#include "support/command_harness.hpp"
#include "support/auth/fake_auth_services.hpp"
#include "support/auth/keyring_util.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
using quarn::test::keyring_lookup;
using quarn::testing::FakeAuthServices;

namespace {

TEST(AccountCommandsDispatch, ArgumentsAreRefusedBeforeTheStoreIsTouched) {
  CommandHarness h;
  EXPECT_EQ(
      h.error("set_active_account"),
      "invalid args `uuid` for command `set_active_account`: command set_active_account missing required key uuid");
  EXPECT_EQ(h.error("remove_account", R"({"uuid":7})"),
            "invalid args `uuid` for command `remove_account`: invalid type: integer `7`, expected a string");
  EXPECT_FALSE(std::filesystem::exists(h.root() / "accounts.json"));
  EXPECT_EQ(h.error("set_active_account", R"({"uuid":"nobody"})"), "no account selected");
}

TEST(AccountCommandsDispatch, DeviceCodeSignInFromStartToRemoval) {
  FakeAuthServices fake;
  fake.set_pending_polls(1);
  CommandHarness h({{"launcher-config.json", to_compact(fake.launcher_config())}});
  const auto uuid = fake.player_uuid();

  EXPECT_EQ(h.error("auth_poll"), "auth expired");
  auto code = h.ok("auth_start");
  EXPECT_EQ(code["device_code"], fake.last_device_code());
  EXPECT_EQ(h.ok("auth_poll"), Json(nullptr));
  auto account = h.ok("auth_poll");
  EXPECT_EQ(to_compact(account), R"({"uuid":")" + uuid + R"(","username":")" + fake.player_name() +
                                     R"(","mc_expires_at":)" + to_compact(account["mc_expires_at"]) + "}");
  auto listed = h.ok("list_accounts");
  EXPECT_EQ(to_compact(listed), R"({"accounts":[)" + to_compact(account) + R"(],"active_uuid":")" + uuid + R"("})");
  EXPECT_EQ(keyring_lookup(uuid, "mc_access_token"), fake.last_mc_access_token());
  EXPECT_EQ(keyring_lookup(uuid, "ms_refresh_token"), fake.last_ms_refresh_token());

  EXPECT_EQ(h.ok("set_active_account", R"({"uuid":")" + uuid + R"("})"), Json(nullptr));
  EXPECT_EQ(h.ok("auth_cancel"), Json(nullptr));
  EXPECT_EQ(h.ok("remove_account", R"({"uuid":")" + uuid + R"("})"), Json(nullptr));
  EXPECT_FALSE(keyring_lookup(uuid, "mc_access_token"));
  EXPECT_FALSE(keyring_lookup(uuid, "ms_refresh_token"));
  EXPECT_EQ(to_compact(h.ok("list_accounts")), R"({"accounts":[],"active_uuid":null})");
  (void)delete_account_tokens(uuid);
}

}  // namespace
