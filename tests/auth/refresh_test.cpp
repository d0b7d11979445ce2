// The token refresh before use: a fresh account goes out untouched, an expired one is renewed
// through the whole chain and stored, and a failed renewal changes nothing.

#include <future>

#include <gtest/gtest.h>

#include "auth/ms/refresh.hpp"
#include "auth/store/account_store.hpp"
#include "auth/store/account_tokens.hpp"
#include "core/atomic_file.hpp"
#include "core/uuid.hpp"
#include "support/auth/keyring_util.hpp"
#include "support/auth/sign_in_world.hpp"

using namespace quarn;
using quarn::test::keyring_lookup;
using quarn::test::run_task;
using quarn::test::SignInWorld;

namespace {

constexpr std::string_view kToken = quarn::testing::FakeAuthServices::kTokenPath;

// Stores an account for the fake's player (as an earlier sign-in would have) plus another one.
struct RefreshWorld : SignInWorld {
  std::string uuid = services.player_uuid();
  std::string other = new_uuid_v4();
  std::string refresh_token = services.issue_refresh_token();

  explicit RefreshWorld(Instant expires_at) {
    AccountStore s;
    s.upsert(Account{uuid, "OldName", "old-mc-token", expires_at, refresh_token});
    s.upsert(Account{other, "Other", "other-mc", *parse_rfc3339("2099-01-01T00:00:00Z"), "other-ms"});
    run_task([&]() -> Task<void> {
      auto g = co_await state.accounts->lock();
      *g = s;
      if (!co_await save_accounts(root, *g)) throw std::runtime_error("save failed");
    }());
    services.clear_requests();
  }
  ~RefreshWorld() {
    (void)delete_account_tokens(uuid);
    (void)delete_account_tokens(other);
  }

  Result<Account> refresh(std::string id) {
    return run_task([&]() -> Task<Result<Account>> {
      auto g = co_await state.accounts->lock();
      co_return co_await refresh_account(root, *g, id, state.http->config());
    }());
  }
  AccountStore store() {
    return run_task([&]() -> Task<AccountStore> { co_return *co_await state.accounts->lock(); }());
  }
};

TEST(Refresh, AFreshAccountIsReturnedWithoutARequestOrAWrite) {
  RefreshWorld w(now_utc() + std::chrono::hours(1));
  auto before = *read_file(w.root / "accounts.json");
  std::filesystem::remove(w.root / "accounts.json");
  auto a = w.refresh(w.uuid);
  ASSERT_TRUE(a) << display_app_error(a.error());
  EXPECT_EQ(a->mc_access_token, "old-mc-token");
  EXPECT_TRUE(w.services.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(w.root / "accounts.json")) << "nothing is written";
  EXPECT_EQ(w.store().active_uuid, w.other) << "a fresh account does not become active";
}

TEST(Refresh, AnExpiredAccountIsRenewedThroughTheWholeChainAndStored) {
  RefreshWorld w(now_utc());  // expiring exactly now counts as expired
  w.services.set_player(w.services.player_id(), "NewName");
  auto a = w.refresh(w.uuid);
  ASSERT_TRUE(a) << display_app_error(a.error());
  EXPECT_EQ(a->uuid, w.uuid);
  EXPECT_EQ(a->username, "NewName");
  EXPECT_EQ(a->mc_access_token, w.services.last_mc_access_token());
  EXPECT_EQ(a->ms_refresh_token, w.services.last_ms_refresh_token());
  EXPECT_NE(a->ms_refresh_token, w.refresh_token);
  EXPECT_GT(a->mc_expires_at, now_utc() + std::chrono::hours(23));

  std::vector<std::string> paths;
  for (const auto& r : w.services.requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/oauth20_token.srf", "/user/authenticate", "/xsts/authorize",
                                             "/authentication/login_with_xbox", "/minecraft/profile"}));
  EXPECT_NE(w.services.requests()[0].body.find("refresh_token=" + w.refresh_token), std::string::npos);

  // Stored in place, active, saved to the file and the credential store.
  auto s = w.store();
  ASSERT_EQ(s.accounts.size(), 2u);
  EXPECT_EQ(s.accounts[0].uuid, w.uuid);
  EXPECT_EQ(s.accounts[0].mc_access_token, a->mc_access_token);
  EXPECT_EQ(s.active_uuid, w.uuid);
  auto file = *read_file(w.root / "accounts.json");
  EXPECT_NE(file.find("\"NewName\""), std::string::npos);
  EXPECT_NE(file.find(format_rfc3339(a->mc_expires_at)), std::string::npos);
  EXPECT_EQ(keyring_lookup(w.uuid, "mc_access_token"), a->mc_access_token);
  EXPECT_EQ(keyring_lookup(w.uuid, "ms_refresh_token"), a->ms_refresh_token);

  // A second use finds it fresh.
  w.services.clear_requests();
  ASSERT_TRUE(w.refresh(w.uuid));
  EXPECT_TRUE(w.services.requests().empty());
}

TEST(Refresh, FailuresChangeNothing) {
  RefreshWorld w(*parse_rfc3339("2020-01-01T00:00:00Z"));
  auto file = *read_file(w.root / "accounts.json");

  auto unknown = w.refresh("no-such-uuid");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(display_app_error(unknown.error()), "no account selected");
  EXPECT_TRUE(w.services.requests().empty());

  w.services.set_reply(kToken, {400, R"({"error":"invalid_grant"})"});
  auto refused = w.refresh(w.uuid);
  ASSERT_FALSE(refused);
  EXPECT_EQ(display_app_error(refused.error()),
            "http: HTTP status client error (400 Bad Request) for url (" + w.services.origin() + "/oauth20_token.srf)");
  w.services.clear_reply(kToken);

  w.services.set_owns_game(false);
  auto not_owned = w.refresh(w.uuid);
  ASSERT_FALSE(not_owned);
  EXPECT_EQ(display_app_error(not_owned.error()), "auth: Microsoft account does not own Minecraft");

  auto s = w.store();
  EXPECT_EQ(s.accounts[0].mc_access_token, "old-mc-token");
  EXPECT_EQ(s.accounts[0].ms_refresh_token, w.refresh_token);
  EXPECT_EQ(s.active_uuid, w.other);
  EXPECT_EQ(*read_file(w.root / "accounts.json"), file);
  EXPECT_EQ(keyring_lookup(w.uuid, "mc_access_token"), "old-mc-token");
}

Task<void> refresh_into(AppState* state, std::promise<Result<Account>>* out) {
  out->set_value(co_await refresh_active_account(*state->root, *state->accounts, state->http->config()));
}

TEST(Refresh, TwoLaunchesTogetherRenewOnce) {
  RefreshWorld w(*parse_rfc3339("2020-01-01T00:00:00Z"));
  run_task([&]() -> Task<void> {
    auto g = co_await w.state.accounts->lock();
    g->active_uuid = w.uuid;
  }());
  std::promise<Result<Account>> first, second;
  auto a = first.get_future(), b = second.get_future();
  Runtime::shared().spawn(refresh_into(&w.state, &first));
  Runtime::shared().spawn(refresh_into(&w.state, &second));
  std::pair both{a.get(), b.get()};
  ASSERT_TRUE(both.first) << display_app_error(both.first.error());
  ASSERT_TRUE(both.second) << display_app_error(both.second.error());
  EXPECT_EQ(both.first->mc_access_token, both.second->mc_access_token);
  EXPECT_EQ(w.services.count(kToken), 1u);
  EXPECT_EQ(w.services.count("/minecraft/profile"), 1u);
}

// The renewal holds the accounts lock across its requests; a service that stops answering
// mid-way must not keep it for good.
TEST(Refresh, AStalledServiceDoesNotHoldTheAccountsForever) {
  RefreshWorld w(*parse_rfc3339("2020-01-01T00:00:00Z"));
  w.services.server().inject(std::string(kToken), quarn::testing::Fault::stall());
  auto r = w.refresh(w.uuid);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Http);
  EXPECT_NE(display_app_error(r.error()).find("timed out"), std::string::npos) << display_app_error(r.error());
  EXPECT_EQ(w.store().accounts[0].mc_access_token, "old-mc-token") << "the lock is free again and nothing changed";
}

// An account of an older accounts.json whose tokens could not be moved (no keyring in this run),
// with an expired token: the renewal succeeds and its save cannot, so the launch goes on with the
// renewed account, which is kept for the rest of the run (the old refresh token may be spent by
// now); the older file stays as it was.
TEST(Refresh, ARenewalThatCannotBeSavedIsUsedAndKeptForTheRun) {
  if (!test::keyring_unreachable_run()) {
    EXPECT_EQ(test::rerun_current_test_without_keyring(), 0);
    return;
  }
  SignInWorld w;
  const auto uuid = w.services.player_uuid();
  const std::string older = R"({"accounts":[{"uuid":")" + uuid +
                            R"(","username":"Old","mc_access_token":"old-mc","ms_refresh_token":")" +
                            w.services.issue_refresh_token() +
                            R"(","mc_expires_at":"2020-01-01T00:00:00Z"}],"active_uuid":")" + uuid + R"("})";
  ASSERT_TRUE(write_file_atomic(w.root / "accounts.json", older));
  auto restarted = run_task(AppState::create(w.root));
  ASSERT_TRUE(restarted) << restarted.error();
  w.state = std::move(*restarted);

  auto launch = [&] {
    return run_task(refresh_active_account(*w.state.root, *w.state.accounts, w.state.http->config()));
  };
  auto first = launch();
  ASSERT_TRUE(first) << display_app_error(first.error());
  EXPECT_EQ(first->mc_access_token, w.services.last_mc_access_token());
  EXPECT_EQ(first->ms_refresh_token, w.services.last_ms_refresh_token());
  EXPECT_EQ(*read_file(w.root / "accounts.json"), older);

  w.services.clear_requests();
  auto second = launch();
  ASSERT_TRUE(second) << display_app_error(second.error());
  EXPECT_EQ(second->mc_access_token, first->mc_access_token);
  EXPECT_TRUE(w.services.requests().empty()) << "the renewed token is kept for the run";
}

TEST(Refresh, TheLaunchNeedsAnActiveAccount) {
  SignInWorld w;
  auto r = run_task(refresh_active_account(*w.state.root, *w.state.accounts, w.state.http->config()));
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "no account selected");
}

}  // namespace
