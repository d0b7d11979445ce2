#pragma once
// A signed-in player and the store of all of them, in memory. The full record carries both
// tokens and never leaves the core: replies and events carry AccountInfo.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/time.hpp"

namespace quarn {

struct Account {
  std::string uuid;  // dashed form; compared byte for byte
  std::string username;
  std::string mc_access_token;
  Instant mc_expires_at{};  // the token counts as expired from this moment on
  std::string ms_refresh_token;
  // The credential store could not be reached when the account was loaded: both tokens are
  // empty here and stay as they are in the store, which no save touches for this account.
  bool tokens_unavailable = false;
  // Its tokens came from an older accounts.json and could not be moved to the credential store:
  // they are in memory, and the file keeps them until a start that reaches the store moves them.
  bool tokens_in_older_file = false;
};

// True when the account cannot be used until its player signs in again: its tokens could not be
// read, or an entry is missing (an account whose removal was cut short, entries deleted by
// hand). A token that is not known is never handed out as empty text.
bool needs_sign_in(const Account& account);

// The public form of an account.
struct AccountInfo {
  std::string uuid;
  std::string username;
  Instant mc_expires_at{};
};

AccountInfo account_info(const Account& account);
// {"uuid":…,"username":…,"mc_expires_at":…} in this order.
Json account_info_to_json(const AccountInfo& info);
Json account_info_to_json(const Account& account);  // its public form; never a token

struct AccountStore {
  // In the order each uuid was first stored.
  std::vector<Account> accounts;
  std::optional<std::string> active_uuid;
  // Why the credential store could not be reached at loading (its accounts need a new sign-in,
  // or their tokens stay in the older file for now).
  std::optional<std::string> keyring_error;

  // Replaces the first account with the same uuid in place, or appends; either way the account
  // becomes the active one.
  void upsert(Account account);
  // Drops every account with this uuid; an active one is replaced by the first left, or none.
  void remove(std::string_view uuid);
  // The first account with this uuid.
  const Account* find(std::string_view uuid) const;
};

// The list_accounts reply: {"accounts":[AccountInfo…],"active_uuid":string|null}; an account
// that needs_sign_in also carries "needs_sign_in":true, and the reply
// "keyring_error" (why the credential store could not be reached) while any such account, or
// one whose tokens are still only in the older file, is listed.
Json account_store_to_json(const AccountStore& store);

// The device-code sign-in in progress; never written to disk.
struct PendingDeviceCode {
  std::string device_code;
};

}  // namespace quarn
