// The credential store layer against the real Secret Service (gnome-keyring in the test's D-Bus
// session).

#include <cstdlib>

#include <gtest/gtest.h>

#include "auth/store/account_tokens.hpp"
#include "core/uuid.hpp"
#include "platform/credentials.hpp"
#include "support/auth/keyring_util.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;

namespace {

TEST(Credentials, WriteReadReplaceDelete) {
  const std::string name = new_uuid_v4() + ":mc_access_token";
  // Empty, short, multi-byte and far beyond one Windows credential blob.
  const std::string secrets[] = {"", "eyJhbGciOi.short", "t\xC3\xB6ken \xE2\x80\x94 \xF0\x9F\x94\x91",
                                 std::string(9000, 'x') + "end"};
  for (const auto& secret : secrets) {
    ASSERT_TRUE(platform::write_credential("QuarnLauncher", name, secret));
    auto read = platform::read_credential("QuarnLauncher", name);
    ASSERT_TRUE(read) << display_app_error(read.error());
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, secret);
  }
  EXPECT_EQ(test::keyring_lookup(name.substr(0, 36), "mc_access_token"), secrets[3]);
  ASSERT_TRUE(platform::delete_credential("QuarnLauncher", name));
  auto gone = platform::read_credential("QuarnLauncher", name);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
  EXPECT_TRUE(platform::delete_credential("QuarnLauncher", name)) << "deleting a missing entry is no error";
}

TEST(Credentials, EntriesAreSeparatedByServiceAndName) {
  const std::string uuid = new_uuid_v4();
  ASSERT_TRUE(platform::write_credential("QuarnLauncher", uuid + ":a", "one"));
  ASSERT_TRUE(platform::write_credential("QuarnLauncherOther", uuid + ":a", "two"));
  EXPECT_EQ(platform::read_credential("QuarnLauncher", uuid + ":a")->value_or("?"), "one");
  EXPECT_EQ(platform::read_credential("QuarnLauncherOther", uuid + ":a")->value_or("?"), "two");
  EXPECT_FALSE(platform::read_credential("QuarnLauncher", uuid + ":b")->has_value());
  ASSERT_TRUE(platform::delete_credential("QuarnLauncher", uuid + ":a"));
  EXPECT_EQ(platform::read_credential("QuarnLauncherOther", uuid + ":a")->value_or("?"), "two");
  ASSERT_TRUE(platform::delete_credential("QuarnLauncherOther", uuid + ":a"));
}

TEST(AccountTokens, BothEntriesUnderTheAccountsUuid) {
  Account a{new_uuid_v4(), "Alex", "mc-token", {}, "ms-refresh"};
  ASSERT_TRUE(save_account_tokens(a));
  EXPECT_EQ(test::keyring_lookup(a.uuid, "mc_access_token"), "mc-token");
  EXPECT_EQ(test::keyring_lookup(a.uuid, "ms_refresh_token"), "ms-refresh");
  auto loaded = load_account_tokens(a.uuid);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->mc_access_token, "mc-token");
  EXPECT_EQ(loaded->ms_refresh_token, "ms-refresh");

  ASSERT_TRUE(delete_account_tokens(a.uuid));
  EXPECT_FALSE(test::keyring_lookup(a.uuid, "mc_access_token"));
  EXPECT_FALSE(test::keyring_lookup(a.uuid, "ms_refresh_token"));
  auto missing = load_account_tokens(a.uuid);
  ASSERT_TRUE(missing) << "a missing entry reads as empty text";
  EXPECT_EQ(missing->mc_access_token, "");
  EXPECT_EQ(missing->ms_refresh_token, "");
  EXPECT_TRUE(delete_account_tokens(a.uuid));
}

// With no credential store reachable every operation fails with Keyring; nothing falls back to
// a file.
TEST(KeyringUnreachable, EveryOperationFailsWithKeyring) {
  if (!test::keyring_unreachable_run()) {
    EXPECT_EQ(test::rerun_current_test_without_keyring(), 0);
    return;
  }
  auto read = platform::read_credential("QuarnLauncher", "x:mc_access_token");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ErrorKind::Keyring);
  EXPECT_TRUE(display_app_error(read.error()).starts_with("keyring: ")) << display_app_error(read.error());
  auto written = platform::write_credential("QuarnLauncher", "x:mc_access_token", "secret");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, ErrorKind::Keyring);
  EXPECT_FALSE(platform::delete_credential("QuarnLauncher", "x:mc_access_token"));
}

}  // namespace
