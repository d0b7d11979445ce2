#pragma once
// Signed-in players. Tokens live in the operating system's credential store; accounts.json
// keeps only the public fields.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "core/time.hpp"

namespace quarn {

struct Account {
  std::string uuid;
  std::string username;
  std::string mc_access_token;
  Instant mc_expires_at{};
  std::string ms_refresh_token;
};

struct AccountStore {
  std::vector<Account> accounts;
  std::optional<std::string> active_uuid;
};

// The device-code sign-in in progress.
struct PendingDeviceCode {
  std::string device_code;
  Instant expires_at{};
};

// Public form of an account (no tokens), as replies and events carry it.
Json account_info_to_json(const Account& a);
Json account_store_to_json(const AccountStore& s);  // the list_accounts reply

// Reads accounts.json text; tokens found in an older file are kept in memory.
JsonResult<AccountStore> parse_account_store(std::string_view text);

}  // namespace quarn
