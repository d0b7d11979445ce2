// The account commands and the device-code sign-in, driven through their command functions
// against the loopback fakes and the real credential store.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <sstream>

#include "handlers/auth.hpp"
#include "auth/accounts.hpp"
#include "auth/ms/refresh.hpp"
#include "auth/store/account_store.hpp"
#include "auth/store/account_tokens.hpp"
#include "core/atomic_file.hpp"
#include "core/logging.hpp"
#include "core/uuid.hpp"
#include "platform/credentials.hpp"
#include "support/auth/keyring_util.hpp"
#include "support/auth/sign_in_world.hpp"

using namespace quarn;
using quarn::test::keyring_lookup;
using quarn::test::run_task;
using quarn::test::SignInWorld;
using quarn::testing::FakeAuthServices;

namespace {

// The reply as the command layer sends it: compact JSON, or the error's display text.
std::string reply(Result<Json> r) { return r ? to_compact(*r) : "error: " + display_app_error(r.error()); }

struct CommandWorld : SignInWorld {
  std::vector<std::string> to_forget;
  ~CommandWorld() {
    for (const auto& u : to_forget) (void)delete_account_tokens(u);
  }
  std::string list() { return reply(run_task(list_accounts_command(state))); }
  std::string set_active(std::string uuid) {
    return reply(run_task(set_active_account_command(state, std::move(uuid))));
  }
  std::string remove(std::string uuid) { return reply(run_task(remove_account_command(state, std::move(uuid)))); }
  std::string start() { return reply(run_task(auth_start_command(state))); }
  std::string poll() { return reply(run_task(auth_poll_command(state))); }
  std::string cancel() { return reply(run_task(auth_cancel_command(state))); }
  std::optional<std::string> pending() {
    return run_task([&]() -> Task<std::optional<std::string>> {
      auto g = co_await state.pending_device_code->lock();
      co_return *g ? std::optional<std::string>((*g)->device_code) : std::nullopt;
    }());
  }
  void store(std::vector<std::string> uuids, std::string active) {
    run_task([&]() -> Task<void> {
      auto g = co_await state.accounts->lock();
      for (const auto& u : uuids) {
        g->upsert(Account{u, "name-" + u.substr(0, 4), "mc-" + u, *parse_rfc3339("2099-01-01T00:00:00Z"), "ms-" + u});
        to_forget.push_back(u);
      }
      g->active_uuid = active;
      if (!co_await save_accounts(root, *g)) throw std::runtime_error("save failed");
    }());
  }
  std::string file() { return *read_file(root / "accounts.json"); }
  // A new start of the launcher on the same data root.
  void restart() {
    auto made = run_task(AppState::create(root));
    if (!made) throw std::runtime_error(made.error());
    state = std::move(*made);
  }
  Result<Account> launch_account() {
    return run_task(refresh_active_account(*state.root, *state.accounts, state.http->config()));
  }
};

// The reply's accounts that carry "needs_sign_in", and whether it says why the keyring failed.
std::pair<std::vector<std::string>, bool> needing_sign_in(const std::string& listed) {
  auto j = parse_json(listed);
  std::vector<std::string> out;
  if (!j) return {out, false};
  for (const auto& a : (*j)["accounts"])
    if (a.value("needs_sign_in", false)) out.push_back(a["uuid"].get<std::string>());
  return {out, j->contains("keyring_error")};
}

std::string info(const std::string& uuid, const std::string& name) {
  return R"({"uuid":")" + uuid + R"(","username":")" + name + R"(","mc_expires_at":"2099-01-01T00:00:00Z"})";
}

TEST(AccountCommands, ListSetActiveAndRemove) {
  CommandWorld w;
  EXPECT_EQ(w.list(), R"({"accounts":[],"active_uuid":null})");
  auto a = new_uuid_v4(), b = new_uuid_v4(), c = new_uuid_v4();
  w.store({a, b, c}, c);
  auto name = [](const std::string& u) { return "name-" + u.substr(0, 4); };
  EXPECT_EQ(w.list(), R"({"accounts":[)" + info(a, name(a)) + "," + info(b, name(b)) + "," + info(c, name(c)) +
                          R"(],"active_uuid":")" + c + R"("})");

  EXPECT_EQ(w.set_active(b), "null");
  EXPECT_NE(w.file().find(R"("active_uuid": ")" + b + "\""), std::string::npos);
  auto before = w.file();
  std::filesystem::remove(w.root / "accounts.json");
  EXPECT_EQ(w.set_active(b), "null") << "the active account again";
  EXPECT_EQ(w.file(), before) << "is written again, with the same content";
  std::string upper = b;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(w.set_active(upper), "error: no account selected");
  EXPECT_EQ(w.file(), before);

  EXPECT_EQ(w.remove(b), "null");
  EXPECT_TRUE(w.list().ends_with(R"("active_uuid":")" + a + R"("})")) << "the first account left becomes active";
  EXPECT_EQ(w.file().find(b), std::string::npos);
  EXPECT_FALSE(keyring_lookup(b, "mc_access_token"));
  EXPECT_FALSE(keyring_lookup(b, "ms_refresh_token"));
  EXPECT_EQ(keyring_lookup(a, "mc_access_token"), "mc-" + a) << "the others keep their entries";

  std::filesystem::remove(w.root / "accounts.json");
  EXPECT_EQ(w.remove("not-stored"), "null");
  EXPECT_TRUE(std::filesystem::exists(w.root / "accounts.json")) << "written again although nothing changed";

  EXPECT_EQ(w.remove(a), "null");
  EXPECT_EQ(w.remove(c), "null");
  EXPECT_EQ(w.list(), R"({"accounts":[],"active_uuid":null})");
  EXPECT_EQ(w.file(), "{\n  \"accounts\": [],\n  \"active_uuid\": null\n}");
  EXPECT_FALSE(keyring_lookup(c, "mc_access_token"));
}

// Removing an account is all or nothing. With the credential store out of reach (a start
// without a session bus) nothing is removed and the reply says why; a file that cannot be written
// leaves the account listed and its entries in place.
TEST(AccountCommands, RemovingIsAllOrNothing) {
  constexpr const char* kRootVariable = "QUARN_TEST_ACCOUNTS_ROOT";
  if (!test::keyring_unreachable_run()) {
    CommandWorld w;
    auto a = new_uuid_v4(), b = new_uuid_v4();
    w.store({a, b}, a);
    const auto before = w.file();
    ::setenv(kRootVariable, w.root.c_str(), 1);
    EXPECT_EQ(test::rerun_current_test_without_keyring(), 0);
    ::unsetenv(kRootVariable);
    EXPECT_EQ(w.file(), before);
    EXPECT_EQ(keyring_lookup(a, "mc_access_token"), "mc-" + a);

    std::filesystem::remove(w.root / "accounts.json");
    std::filesystem::create_directories(w.root / "accounts.json" / "in-the-way");
    const auto listed = w.list();
    auto refused = w.remove(a);
    EXPECT_TRUE(refused.starts_with("error: io: ")) << refused;
    EXPECT_EQ(w.list(), listed);
    EXPECT_EQ(keyring_lookup(a, "mc_access_token"), "mc-" + a) << "the entries are put back";
    EXPECT_EQ(keyring_lookup(a, "ms_refresh_token"), "ms-" + a);

    std::filesystem::remove_all(w.root / "accounts.json");
    EXPECT_EQ(w.remove(a), "null");
    EXPECT_FALSE(keyring_lookup(a, "mc_access_token"));
    EXPECT_EQ(w.file().find(a), std::string::npos);
    return;
  }

  const std::filesystem::path root = std::getenv(kRootVariable);
  const auto before = *read_file(root / "accounts.json");
  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  const auto listed = reply(run_task(list_accounts_command(*state)));
  ASSERT_NE(listed.find("\"keyring_error\""), std::string::npos) << listed;
  const auto uuid = *parse_json(before).value()["active_uuid"].get_ptr<const std::string*>();

  auto refused = reply(run_task(remove_account_command(*state, uuid)));
  EXPECT_TRUE(refused.starts_with("error: keyring: ")) << refused;
  EXPECT_EQ(reply(run_task(list_accounts_command(*state))), listed) << "nothing was removed";
  EXPECT_EQ(*read_file(root / "accounts.json"), before);
}

// An account whose entries are gone (a removal cut off between the keyring and the file, entries
// deleted by hand) is listed as needing a new sign-in, is never handed to a launch with an empty
// token, and no save writes an empty entry for it.
TEST(AccountCommands, AnAccountWhoseEntriesAreGoneNeedsSignIn) {
  CommandWorld w;
  auto a = new_uuid_v4(), b = new_uuid_v4(), c = new_uuid_v4();
  w.store({a, b, c}, a);
  ASSERT_TRUE(delete_account_tokens(a));
  ASSERT_TRUE(platform::delete_credential("QuarnLauncher", b + ":ms_refresh_token"));
  w.restart();
  EXPECT_EQ(needing_sign_in(w.list()), std::make_pair(std::vector<std::string>{a, b}, false)) << w.list();

  auto refused = w.launch_account();
  ASSERT_FALSE(refused) << "handed out with the token " << refused->mc_access_token;
  EXPECT_EQ(display_app_error(refused.error()),
            "auth: account name-" + a.substr(0, 4) + " needs a new sign-in: its credentials are missing");
  EXPECT_EQ(failure_cause(refused.error()), Cause::SignInNeeded);

  EXPECT_EQ(w.set_active(b), "null");
  ASSERT_FALSE(w.launch_account());
  EXPECT_FALSE(keyring_lookup(a, "mc_access_token")) << "no empty entry is written";
  EXPECT_FALSE(keyring_lookup(b, "ms_refresh_token"));
  EXPECT_EQ(keyring_lookup(b, "mc_access_token"), "mc-" + b) << "the token that is there stays";

  EXPECT_EQ(w.set_active(c), "null");
  auto usable = w.launch_account();
  ASSERT_TRUE(usable) << display_app_error(usable.error());
  EXPECT_EQ(usable->mc_access_token, "mc-" + c);
  EXPECT_EQ(w.remove(a), "null") << "an account without entries can be removed";
}

// A switch or a sign-in whose save fails changes nothing: the page and the next launch still
// agree on the account.
TEST(AccountCommands, AFailedSaveChangesNoAccount) {
  CommandWorld w;
  auto a = new_uuid_v4(), b = new_uuid_v4();
  w.store({a, b}, a);
  const auto listed = w.list();
  std::filesystem::remove(w.root / "accounts.json");
  std::filesystem::create_directories(w.root / "accounts.json" / "blocker");  // the file cannot be replaced

  auto refused = w.set_active(b);
  EXPECT_TRUE(refused.starts_with("error: io: ")) << refused;
  EXPECT_EQ(w.list(), listed);
  EXPECT_EQ(w.launch_account()->uuid, a);

  w.services.add_auth_code("code-1");
  auto popup = run_task(finish_code_sign_in(w.root, w.state.http->config(), *w.state.accounts, "code-1"));
  w.to_forget.push_back(w.services.player_uuid());
  ASSERT_FALSE(popup);
  EXPECT_EQ(popup.error().kind, ErrorKind::Io);
  EXPECT_EQ(w.list(), listed) << "the pop-up sign-in added nothing";

  std::filesystem::remove_all(w.root / "accounts.json");
  EXPECT_EQ(w.set_active(b), "null");
  EXPECT_EQ(w.launch_account()->uuid, b);
}

// A locked keyring (locked through the Secret Service in a keyring of this test's own) cannot say
// what the tokens are: its accounts are listed as needing a new sign-in with the reason, a launch
// is refused, a removal changes nothing, a switch saves the file without touching the entries,
// and once the keyring is unlocked again in the same run a save leaves the real tokens in place.
TEST(LockedKeyring, TokensAreUnknownAndNeverReplacedByEmptyOnes) {
  if (!test::own_keyring_run()) {
    EXPECT_EQ(test::rerun_current_test_in_own_keyring(), 0);
    return;
  }
  CommandWorld w;
  auto a = new_uuid_v4(), b = new_uuid_v4();
  w.store({a, b}, a);
  ASSERT_TRUE(test::keyring_lock());
  w.restart();
  const auto listed = w.list();
  EXPECT_EQ(needing_sign_in(listed), std::make_pair(std::vector<std::string>{a, b}, true)) << listed;

  auto refused = w.launch_account();
  ASSERT_FALSE(refused) << "handed out with the token " << refused->mc_access_token;
  EXPECT_EQ(failure_cause(refused.error()), Cause::KeyringUnreachable) << display_app_error(refused.error());

  const auto file = w.file();
  auto not_removed = w.remove(a);
  EXPECT_TRUE(not_removed.starts_with("error: keyring: ")) << not_removed;
  EXPECT_EQ(w.list(), listed);
  EXPECT_EQ(w.file(), file);

  EXPECT_EQ(w.set_active(b), "null");
  EXPECT_NE(w.file().find(R"("active_uuid": ")" + b + "\""), std::string::npos);

  // A sign-in while it is locked cannot store its tokens, so it changes nothing.
  w.services.add_auth_code("code-1");
  auto popup = run_task(finish_code_sign_in(w.root, w.state.http->config(), *w.state.accounts, "code-1"));
  ASSERT_FALSE(popup);
  EXPECT_EQ(popup.error().kind, ErrorKind::Keyring);

  ASSERT_TRUE(test::keyring_unlock());
  EXPECT_EQ(w.set_active(a), "null");
  EXPECT_EQ(keyring_lookup(a, "mc_access_token"), "mc-" + a) << "the real tokens are still there";
  EXPECT_EQ(keyring_lookup(a, "ms_refresh_token"), "ms-" + a);
  EXPECT_EQ(keyring_lookup(b, "mc_access_token"), "mc-" + b);
  w.restart();
  EXPECT_EQ(needing_sign_in(w.list()), std::make_pair(std::vector<std::string>{}, false));
  EXPECT_EQ(w.launch_account()->mc_access_token, "mc-" + a);
  EXPECT_EQ(w.remove(a), "null");
  EXPECT_FALSE(keyring_lookup(a, "mc_access_token"));
}

TEST(DeviceCodeSignIn, PendingThenSignedInStoredAndRemoved) {
  CommandWorld w;
  w.services.set_pending_polls(1);
  EXPECT_EQ(w.poll(), "error: auth expired") << "nothing pending yet";

  auto started = w.start();
  auto code = parse_json(started);
  ASSERT_TRUE(code) << started;
  EXPECT_EQ((*code)["device_code"], w.services.last_device_code());
  EXPECT_TRUE(started.starts_with(R"({"device_code":")")) << started;
  EXPECT_NE(started.find(
                R"(","verification_uri":"https://www.microsoft.com/link","expires_in":900,"interval":5,"message":")"),
            std::string::npos)
      << started;

  EXPECT_EQ(w.poll(), "null");
  EXPECT_EQ(w.pending(), w.services.last_device_code());
  auto uuid = w.services.player_uuid();
  w.to_forget.push_back(uuid);
  auto signed_in = w.poll();
  auto account = parse_json(signed_in);
  ASSERT_TRUE(account) << signed_in;
  EXPECT_EQ((*account)["uuid"], uuid);
  EXPECT_EQ((*account)["username"], w.services.player_name());
  EXPECT_TRUE(signed_in.starts_with(R"({"uuid":")" + uuid + R"(","username":")")) << signed_in;
  EXPECT_EQ(account->size(), 3u) << "the public form only: " << signed_in;
  EXPECT_FALSE(w.pending());

  EXPECT_EQ(w.list(), R"({"accounts":[)" + signed_in + R"(],"active_uuid":")" + uuid + R"("})");
  EXPECT_EQ(keyring_lookup(uuid, "mc_access_token"), w.services.last_mc_access_token());
  EXPECT_EQ(keyring_lookup(uuid, "ms_refresh_token"), w.services.last_ms_refresh_token());
  EXPECT_EQ(w.file().find(w.services.last_mc_access_token()), std::string::npos);
  EXPECT_EQ(w.poll(), "error: auth expired") << "the code was used up";

  // The next start of the launcher finds the account with its tokens.
  auto reloaded = run_task(load_accounts(w.root));
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->accounts.at(0).mc_access_token, w.services.last_mc_access_token());

  EXPECT_EQ(w.remove(uuid), "null");
  EXPECT_FALSE(keyring_lookup(uuid, "mc_access_token"));
  EXPECT_FALSE(keyring_lookup(uuid, "ms_refresh_token"));
}

TEST(DeviceCodeSignIn, TheSecondStartReplacesTheFirstCode) {
  CommandWorld w;
  w.services.set_pending_polls(5);
  w.start();
  auto first = w.services.last_device_code();
  w.start();
  auto second = w.services.last_device_code();
  ASSERT_NE(first, second);
  EXPECT_EQ(w.poll(), "null");
  auto body = w.services.requests_to(FakeAuthServices::kTokenPath).back().body;
  EXPECT_TRUE(body.ends_with("&device_code=" + second)) << body;

  // A failing start leaves the pending code in place.
  w.services.set_reply(FakeAuthServices::kDeviceCodePath, {503, ""});
  EXPECT_TRUE(w.start().starts_with("error: http: HTTP status server error (503 Service Unavailable)"));
  EXPECT_EQ(w.pending(), second);
}

TEST(DeviceCodeSignIn, RefusedPollsKeepTheCodeAndAskAgain) {
  CommandWorld w;
  w.start();
  auto code = w.services.last_device_code();
  w.services.set_reply(FakeAuthServices::kTokenPath, {400, R"({"error":"authorization_declined"})"});
  EXPECT_EQ(w.poll(), "error: auth declined");
  w.services.set_reply(FakeAuthServices::kTokenPath, {400, R"({"error":"expired_token"})"});
  EXPECT_EQ(w.poll(), "error: auth expired");
  w.services.set_reply(FakeAuthServices::kTokenPath, {400, R"({"error":"bad_verification_code"})"});
  EXPECT_EQ(w.poll(), "error: auth: bad_verification_code");
  w.services.clear_reply(FakeAuthServices::kTokenPath);
  w.services.set_reply("/xsts/authorize", {401, R"({"XErr":2148916233})"});
  EXPECT_EQ(w.poll(), "error: auth: no Xbox account linked to this Microsoft account");
  EXPECT_EQ(w.pending(), code);
  for (const auto& r : w.services.requests_to(FakeAuthServices::kTokenPath))
    EXPECT_TRUE(r.body.ends_with("&device_code=" + code));
  EXPECT_EQ(w.list(), R"({"accounts":[],"active_uuid":null})");
}

TEST(DeviceCodeSignIn, CancelForgetsBothSignInsInProgress) {
  CommandWorld w;
  EXPECT_EQ(w.cancel(), "null") << "nothing pending is no error";
  w.start();
  run_task([&]() -> Task<void> { *co_await w.state.pkce_verifier->lock() = "verifier"; }());
  EXPECT_EQ(w.cancel(), "null");
  EXPECT_FALSE(w.pending());
  EXPECT_FALSE(run_task([&]() -> Task<bool> { co_return (co_await w.state.pkce_verifier->lock())->has_value(); }()));
  EXPECT_EQ(w.poll(), "error: auth expired");
}

TEST(DeviceCodeSignIn, AFailedSaveChangesNoAccountAndKeepsTheCodePending) {
  CommandWorld w;
  w.start();
  auto code = w.services.last_device_code();
  std::filesystem::create_directories(w.root / "accounts.json" / "blocker");  // the file cannot be replaced
  auto uuid = w.services.player_uuid();
  w.to_forget.push_back(uuid);
  auto r = w.poll();
  EXPECT_TRUE(r.starts_with("error: io: ")) << r;
  EXPECT_EQ(w.list(), R"({"accounts":[],"active_uuid":null})");
  EXPECT_EQ(w.pending(), code);
}

TEST(DeviceCodeSignIn, NoTokenOrCodeReachesTheLogOrAReply) {
  CommandWorld w;
  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  auto logger = log();
  auto old_level = logger->level();
  logger->set_level(spdlog::level::trace);
  logger->sinks().push_back(sink);

  std::vector<std::string> replies;
  w.services.set_pending_polls(1);
  replies.push_back(w.start());
  auto device_code = w.services.last_device_code();
  replies.push_back(w.poll());
  replies.push_back(w.poll());
  auto uuid = w.services.player_uuid();
  w.to_forget.push_back(uuid);
  std::vector<std::string> secrets = {w.services.last_ms_access_token(), w.services.last_ms_refresh_token(),
                                      w.services.last_mc_access_token()};
  // Expire the token so that the refresh runs too.
  run_task([&]() -> Task<void> {
    auto g = co_await w.state.accounts->lock();
    g->accounts[0].mc_expires_at = *parse_rfc3339("2020-01-01T00:00:00Z");
  }());
  ASSERT_TRUE(run_task(refresh_active_account(*w.state.root, *w.state.accounts, w.state.http->config())));
  secrets.push_back(w.services.last_ms_access_token());
  secrets.push_back(w.services.last_ms_refresh_token());
  secrets.push_back(w.services.last_mc_access_token());
  replies.push_back(w.list());

  logger->sinks().pop_back();
  logger->set_level(old_level);
  const auto text = captured.str();
  EXPECT_NE(text.find(uuid), std::string::npos) << "the log does tell what happened: " << text;
  for (const auto& s : secrets) EXPECT_EQ(text.find(s), std::string::npos) << s;
  EXPECT_EQ(text.find(device_code), std::string::npos);
  for (const auto& r : replies) {
    EXPECT_EQ(r.find("mc_access_token"), std::string::npos) << r;
    EXPECT_EQ(r.find("ms_refresh_token"), std::string::npos) << r;
    for (const auto& s : secrets) EXPECT_EQ(r.find(s), std::string::npos) << r;
  }
}

}  // namespace
