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

// A locked keyring (locked through the Secret Service in a keyring of this test's own): an entry
// it holds is unknown, not missing, so every operation on it fails with Keyring as out of reach
// for now, without waiting for an unlock prompt, and changes nothing; an entry it does not hold
// is still missing. Unlocked again, the entry is there as it was.
TEST(LockedKeyring, EntriesAreUnknownNotMissing) {
  if (!test::own_keyring_run()) {
    EXPECT_EQ(test::rerun_current_test_in_own_keyring(), 0);
    return;
  }
  const std::string name = new_uuid_v4() + ":mc_access_token";
  ASSERT_TRUE(platform::write_credential("QuarnLauncher", name, "kept"));
  ASSERT_TRUE(test::keyring_lock());

  auto read = platform::read_credential("QuarnLauncher", name);
  ASSERT_FALSE(read) << "read as " << read->value_or("a missing entry");
  const auto expect_locked = [](const AppError& e) {
    EXPECT_EQ(e.kind, ErrorKind::Keyring);
    EXPECT_EQ(failure_cause(e), Cause::KeyringUnreachable) << display_app_error(e);
  };
  expect_locked(read.error());
  auto written = platform::write_credential("QuarnLauncher", name, "replaced");
  ASSERT_FALSE(written);
  expect_locked(written.error());
  auto deleted = platform::delete_credential("QuarnLauncher", name);
  ASSERT_FALSE(deleted);
  expect_locked(deleted.error());
  auto missing = platform::read_credential("QuarnLauncher", new_uuid_v4() + ":mc_access_token");
  ASSERT_TRUE(missing) << display_app_error(missing.error());
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(test::keyring_unlock());
  EXPECT_EQ(platform::read_credential("QuarnLauncher", name)->value_or("?"), "kept");
  ASSERT_TRUE(platform::delete_credential("QuarnLauncher", name));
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
