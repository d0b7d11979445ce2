// The account store: the in-memory operations, accounts.json, and the tokens in the real
// credential store.

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "auth/ms/refresh.hpp"
#include "auth/store/account_store.hpp"
#include "auth/store/account_tokens.hpp"
#include "auth/store/accounts_file.hpp"
#include "core/atomic_file.hpp"
#include "core/uuid.hpp"
#include "platform/credentials.hpp"
#include "support/auth/keyring_util.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using quarn::test::keyring_lookup;
using quarn::test::run_task;
using quarn::test::TempDir;

namespace {

Account account(const std::string& uuid, const std::string& name = "Steve") {
  return Account{uuid, name, "mc-" + name, *parse_rfc3339("2099-01-01T00:00:00Z"), "ms-" + name};
}

std::vector<std::string> uuids(const AccountStore& s) {
  std::vector<std::string> out;
  for (const auto& a : s.accounts) out.push_back(a.uuid);
  return out;
}

void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::filesystem::path> kept_copies(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> out;
  for (auto& e : std::filesystem::directory_iterator(root))
    if (e.path().filename().string().starts_with("accounts.json.corrupt-")) out.push_back(e.path());
  return out;
}

TEST(AccountStore, UpsertReplacesInPlaceOrAppendsAndActivates) {
  AccountStore s;
  s.upsert(account("a", "A"));
  s.upsert(account("b", "B"));
  s.upsert(account("c", "C"));
  EXPECT_EQ(s.active_uuid, "c");
  s.upsert(account("a", "A2"));
  EXPECT_EQ(uuids(s), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(s.accounts[0].username, "A2");
  EXPECT_EQ(s.active_uuid, "a");
}

TEST(AccountStore, RemoveKeepsOrderAndMovesTheActiveAccount) {
  struct Case {
    std::optional<std::string> active;
    std::string removed;
    std::vector<std::string> left;
    std::optional<std::string> active_after;
  };
  const Case cases[] = {
      {"b", "b", {"a", "c"}, "a"},      {"b", "c", {"a", "b"}, "b"},
      {"a", "a", {"b", "c"}, "b"},      {std::nullopt, "a", {"b", "c"}, std::nullopt},
      {"b", "x", {"a", "b", "c"}, "b"},
  };
  for (const auto& c : cases) {
    AccountStore s{{account("a"), account("b"), account("c")}, c.active};
    s.remove(c.removed);
    EXPECT_EQ(uuids(s), c.left) << c.removed;
    EXPECT_EQ(s.active_uuid, c.active_after) << c.removed;
  }
  AccountStore one{{account("a")}, "a"};
  one.remove("a");
  EXPECT_TRUE(one.accounts.empty());
  EXPECT_EQ(one.active_uuid, std::nullopt);
  // A hand-edited file with one uuid twice: both go.
  AccountStore twice{{account("a", "first"), account("b"), account("a", "second")}, "a"};
  twice.remove("a");
  EXPECT_EQ(uuids(twice), std::vector<std::string>{"b"});
  EXPECT_EQ(twice.active_uuid, "b");
}

TEST(AccountsFile, WritesTheExactLayoutWithoutTokens) {
  AccountStore s{{account("11111111-2222-3333-4444-555555555555", "Alex")}, "11111111-2222-3333-4444-555555555555"};
  s.accounts[0].mc_expires_at = *parse_rfc3339("2099-01-01T00:00:00.250Z");
  EXPECT_EQ(format_accounts_file(s),
            "{\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"uuid\": \"11111111-2222-3333-4444-555555555555\",\n"
            "      \"username\": \"Alex\",\n"
            "      \"mc_expires_at\": \"2099-01-01T00:00:00.250Z\"\n"
            "    }\n"
            "  ],\n"
            "  \"active_uuid\": \"11111111-2222-3333-4444-555555555555\"\n"
            "}");
  EXPECT_EQ(format_accounts_file(AccountStore{}), "{\n  \"accounts\": [],\n  \"active_uuid\": null\n}");
}

TEST(AccountsFile, ReadingRules) {
  auto ok = parse_accounts_file(
      R"({"active_uuid":null,"accounts":[{"mc_expires_at":"2099-01-01T02:00:00+02:00","username":"A","uuid":"a","extra":1}]})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(format_rfc3339(ok->accounts[0].account.mc_expires_at), "2099-01-01T00:00:00Z");
  EXPECT_FALSE(ok->accounts[0].mc_access_token);
  EXPECT_FALSE(ok->active_uuid);

  auto without_active = parse_accounts_file(R"({"accounts":[]})");
  ASSERT_TRUE(without_active);
  EXPECT_FALSE(without_active->active_uuid);

  const char* unparsable[] = {
      R"({"active_uuid":null})",
      R"({"accounts":[{"uuid":"a","mc_expires_at":"2099-01-01T00:00:00Z"}]})",
      R"({"accounts":[{"uuid":"a","username":"A","mc_expires_at":"tomorrow"}]})",
      R"({"accounts":[{"uuid":"a","uuid":"b","username":"A","mc_expires_at":"2099-01-01T00:00:00Z"}]})",
      R"({"accounts":{}})",
      R"({"accounts":[{"uuid":7,"username":"A","mc_expires_at":"2099-01-01T00:00:00Z"}]})",
      R"([])",
      "",
  };
  for (auto text : unparsable) EXPECT_FALSE(parse_accounts_file(text)) << text;
}

TEST(AccountsFile, StrippingRemovesEveryTokenValue) {
  auto json = strip_account_tokens(
      R"({"accounts":[{"uuid":"a","mc_access_token":"SECRET1","ms_refresh_token":"SECRET2"}],"active_uuid":7})");
  EXPECT_EQ(json.find("SECRET"), std::string::npos) << json;
  EXPECT_NE(json.find("\"active_uuid\": 7"), std::string::npos) << json;

  const std::string broken[] = {
      R"({"accounts":[{"uuid":"a","mc_access_token" : "SECRET1", "ms_refresh_token":"SEC\"RET2"}], oops)",
      R"({"accounts":[{"uuid":"a","ms_refresh_token":"SECRET-cut-off)",
  };
  for (const auto& text : broken) {
    auto stripped = strip_account_tokens(text);
    EXPECT_EQ(stripped.find("SEC"), std::string::npos) << stripped;
    EXPECT_NE(stripped.find("\"uuid\":\"a\""), std::string::npos) << stripped;
  }
}

TEST(AccountStoreFiles, SaveWritesEntriesAndFileAndLoadReadsThemBack) {
  TempDir dir;
  AccountStore s{{account(new_uuid_v4(), "A"), account(new_uuid_v4(), "B")}, std::nullopt};
  s.active_uuid = s.accounts[1].uuid;
  ASSERT_TRUE(run_task(save_accounts(dir.path(), s)));
  auto first = *read_file(dir / "accounts.json");
  EXPECT_EQ(first, format_accounts_file(s));
  EXPECT_EQ(first.find("mc-"), std::string::npos);
  EXPECT_EQ(keyring_lookup(s.accounts[0].uuid, "mc_access_token"), "mc-A");
  EXPECT_EQ(keyring_lookup(s.accounts[1].uuid, "ms_refresh_token"), "ms-B");

  ASSERT_TRUE(run_task(save_accounts(dir.path(), s)));
  EXPECT_EQ(*read_file(dir / "accounts.json"), first) << "an unchanged store is written byte-identically";

  auto loaded = run_task(load_accounts(dir.path()));
  ASSERT_TRUE(loaded) << display_app_error(loaded.error());
  ASSERT_EQ(loaded->accounts.size(), 2u);
  EXPECT_EQ(loaded->accounts[1].mc_access_token, "mc-B");
  EXPECT_EQ(loaded->accounts[1].ms_refresh_token, "ms-B");
  EXPECT_EQ(loaded->active_uuid, s.accounts[1].uuid);
  for (const auto& a : s.accounts) ASSERT_TRUE(delete_account_tokens(a.uuid));
}

TEST(AccountStoreFiles, MissingFileIsAnEmptyStoreAndMissingEntriesAreEmptyTokens) {
  TempDir dir;
  auto empty = run_task(load_accounts(dir.path()));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->accounts.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "accounts.json"));

  auto uuid = new_uuid_v4();
  write(dir / "accounts.json",
        R"({"accounts":[{"uuid":")" + uuid + R"(","username":"A","mc_expires_at":"2099-01-01T00:00:00Z"}]})");
  auto loaded = run_task(load_accounts(dir.path()));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->accounts.size(), 1u);
  EXPECT_EQ(loaded->accounts[0].mc_access_token, "");
  EXPECT_EQ(loaded->accounts[0].ms_refresh_token, "");
}

TEST(AccountStoreFiles, TokensOfAnOlderFileMoveIntoTheCredentialStore) {
  TempDir dir;
  auto a = new_uuid_v4(), b = new_uuid_v4();
  write(
      dir / "accounts.json",
      R"({"accounts":[
    {"uuid":")" +
          a +
          R"(","username":"A","mc_access_token":"old-mc-A","mc_expires_at":"2099-01-01T02:00:00+02:00","ms_refresh_token":"old-ms-A"},
    {"uuid":")" +
          b + R"(","username":"B","mc_expires_at":"2099-01-01T00:00:00Z","mc_access_token":"old-mc-B"}],
    "active_uuid":")" +
          a + R"("})");
  ASSERT_TRUE(platform::write_credential("QuarnLauncher", b + ":ms_refresh_token", "stored-ms-B"));
  auto loaded = run_task(load_accounts(dir.path()));
  ASSERT_TRUE(loaded) << display_app_error(loaded.error());
  EXPECT_EQ(loaded->accounts[0].mc_access_token, "old-mc-A");
  EXPECT_EQ(loaded->accounts[1].ms_refresh_token, "stored-ms-B") << "a token the file lacks comes from the entry";

  EXPECT_EQ(keyring_lookup(a, "mc_access_token"), "old-mc-A");
  EXPECT_EQ(keyring_lookup(a, "ms_refresh_token"), "old-ms-A");
  EXPECT_EQ(keyring_lookup(b, "mc_access_token"), "old-mc-B");
  auto text = *read_file(dir / "accounts.json");
  EXPECT_EQ(text, format_accounts_file(*loaded));
  EXPECT_EQ(text.find("old-"), std::string::npos) << text;
  EXPECT_NE(text.find("\"2099-01-01T00:00:00Z\""), std::string::npos) << "the offset is written as Z";
  ASSERT_TRUE(delete_account_tokens(a));
  ASSERT_TRUE(delete_account_tokens(b));
}

// A file made immutable cannot be replaced by anyone, root included, as on a full disk or a
// read-only one; the flag goes again at the end of the scope.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::filesystem::path& p) : path_(p) { set_ = set(true); }
  ~ImmutableFile() {
    if (set_) set(false);
  }
  bool applied() const { return set_; }

 private:
  bool set(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }
  std::filesystem::path path_;
  bool set_ = false;
};

// An older file whose tokens are copied into the credential store but which cannot be rewritten
// without them: the launcher starts with its tokens in this run, the file keeps them, and a later
// start that can write it moves them.
TEST(AccountStoreFiles, AnOlderFileThatCannotBeRewrittenStartsWithItsTokens) {
  TempDir dir;
  const auto a = new_uuid_v4();
  const std::string older = R"({"accounts":[{"uuid":")" + a +
                            R"(","username":"A","mc_access_token":"older-mc","ms_refresh_token":"older-ms",)"
                            R"("mc_expires_at":"2099-01-01T00:00:00Z"}],"active_uuid":")" +
                            a + R"("})";
  write(dir / "accounts.json", older);
  {
    ImmutableFile locked(dir / "accounts.json");
    if (!locked.applied()) GTEST_SKIP() << "this file system cannot make a file immutable here";
    auto loaded = run_task(load_accounts(dir.path()));
    ASSERT_TRUE(loaded) << display_app_error(loaded.error());
    ASSERT_EQ(loaded->accounts.size(), 1u);
    EXPECT_EQ(loaded->accounts[0].mc_access_token, "older-mc");
    EXPECT_EQ(loaded->accounts[0].ms_refresh_token, "older-ms");
    EXPECT_FALSE(needs_sign_in(loaded->accounts[0]));
    EXPECT_EQ(*read_file(dir / "accounts.json"), older);
  }
  auto later = run_task(load_accounts(dir.path()));
  ASSERT_TRUE(later) << display_app_error(later.error());
  EXPECT_EQ(later->accounts.at(0).mc_access_token, "older-mc");
  EXPECT_EQ(keyring_lookup(a, "mc_access_token"), "older-mc");
  EXPECT_EQ(keyring_lookup(a, "ms_refresh_token"), "older-ms");
  EXPECT_EQ(read_file(dir / "accounts.json")->find("older-"), std::string::npos);
  ASSERT_TRUE(delete_account_tokens(a));
}

TEST(AccountStoreFiles, AnUnparsableFileIsKeptAsidePrivatelyWithoutItsTokens) {
  TempDir dir;
  const std::string text =
      R"({"accounts":[{"uuid":"a","mc_access_token":"SECRET-MC","ms_refresh_token":"SECRET-MS","mc_expires_at":"2099-01-01T00:00:00Z"}]})";
  write(dir / "accounts.json", text);  // no "username": the whole file is unparsable
  auto loaded = run_task(load_accounts(dir.path()));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->accounts.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "accounts.json"));
  auto kept = kept_copies(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  auto copy = *read_file(kept[0]);
  EXPECT_EQ(copy.find("SECRET"), std::string::npos) << copy;
  EXPECT_NE(copy.find("\"uuid\": \"a\""), std::string::npos) << copy;
  struct stat st{};
  ASSERT_EQ(::stat(kept[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(keyring_lookup("a", "mc_access_token")) << "nothing of a damaged file reaches the credential store";

  // The next save replaces nothing that was kept.
  ASSERT_TRUE(run_task(save_accounts(dir.path(), AccountStore{})));
  EXPECT_EQ(kept_copies(dir.path()).size(), 1u);
}

TEST(AccountStoreFiles, AFileThatCannotBeReadIsAnIoError) {
  TempDir dir;
  std::filesystem::create_directories(dir / "accounts.json");
  auto loaded = run_task(load_accounts(dir.path()));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind, ErrorKind::Io);
}

// A credential store out of reach at start (no bus, so no Secret Service): the launcher starts
// with the tokens of an older file, moves none and puts none in a plain file; the file stays as
// it is until a start that reaches the store moves them.
TEST(KeyringUnreachable, AnOlderFileStartsWithItsTokensWhichALaterStartMoves) {
  constexpr const char* kDirVariable = "QUARN_TEST_ACCOUNTS_DIR";
  if (!test::keyring_unreachable_run()) {
    TempDir dir;
    const auto a = new_uuid_v4();
    const std::string older = R"({"accounts":[{"uuid":")" + a +
                              R"(","username":"A","mc_access_token":"older-mc","ms_refresh_token":"older-ms",)"
                              R"("mc_expires_at":"2099-01-01T00:00:00Z"}],"active_uuid":")" +
                              a + R"("})";
    write(dir / "accounts.json", older);
    ::setenv(kDirVariable, dir.path().c_str(), 1);
    EXPECT_EQ(test::rerun_current_test_without_keyring(), 0);
    ::unsetenv(kDirVariable);
    EXPECT_EQ(*read_file(dir / "accounts.json"), older) << "the older file keeps its tokens";
    EXPECT_FALSE(keyring_lookup(a, "mc_access_token"));

    auto later = run_task(load_accounts(dir.path()));
    ASSERT_TRUE(later) << display_app_error(later.error());
    EXPECT_FALSE(later->keyring_error);
    EXPECT_FALSE(account_store_to_json(*later).contains("keyring_error"));
    EXPECT_EQ(keyring_lookup(a, "mc_access_token"), "older-mc");
    EXPECT_EQ(keyring_lookup(a, "ms_refresh_token"), "older-ms");
    EXPECT_EQ(read_file(dir / "accounts.json")->find("older-"), std::string::npos);
    ASSERT_TRUE(delete_account_tokens(a));
    return;
  }

  const std::filesystem::path dir = std::getenv(kDirVariable);
  const auto older = *read_file(dir / "accounts.json");
  auto loaded = run_task(load_accounts(dir));
  ASSERT_TRUE(loaded) << display_app_error(loaded.error());
  ASSERT_TRUE(loaded->keyring_error);
  ASSERT_EQ(loaded->accounts.size(), 1u);
  const Account account = loaded->accounts[0];
  EXPECT_EQ(account.mc_access_token, "older-mc");
  EXPECT_EQ(account.ms_refresh_token, "older-ms");
  EXPECT_FALSE(account.tokens_unavailable);
  EXPECT_EQ(*read_file(dir / "accounts.json"), older);

  auto reply = account_store_to_json(*loaded);
  EXPECT_EQ(reply.value("keyring_error", ""), *loaded->keyring_error) << reply.dump();
  EXPECT_FALSE(reply["accounts"][0].contains("needs_sign_in")) << reply.dump();
  // Usable in this run: a launch or a skin change asks refresh_account for it first.
  auto usable = run_task(refresh_account(dir, *loaded, account.uuid, HttpClientConfig{}));
  ASSERT_TRUE(usable) << display_app_error(usable.error());
  EXPECT_EQ(usable->mc_access_token, "older-mc");

  // A save meanwhile fails without putting a token anywhere else.
  auto saved = run_task(save_accounts(dir, *loaded));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, ErrorKind::Keyring);
  EXPECT_EQ(*read_file(dir / "accounts.json"), older);

  // An older file with one token of an account, the other in the store: the account needs a new
  // sign-in, and no save rewrites the file, which would lose the token it holds.
  const auto partial = dir / "partial";
  std::filesystem::create_directories(partial);
  const std::string one_token = R"({"accounts":[{"uuid":"b","username":"B","ms_refresh_token":"older-ms-B",)"
                                R"("mc_expires_at":"2099-01-01T00:00:00Z"}]})";
  write(partial / "accounts.json", one_token);
  auto short_one = run_task(load_accounts(partial));
  ASSERT_TRUE(short_one) << display_app_error(short_one.error());
  EXPECT_TRUE(short_one->accounts.at(0).tokens_unavailable);
  short_one->active_uuid = "b";
  EXPECT_FALSE(run_task(save_accounts(partial, *short_one)));
  EXPECT_EQ(*read_file(partial / "accounts.json"), one_token);
}

}  // namespace
