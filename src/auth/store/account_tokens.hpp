#pragma once
// The two tokens of each account, kept in the operating system's credential store under the
// service "QuarnLauncher" and the entry names "<uuid>:mc_access_token" and
// "<uuid>:ms_refresh_token" (on Linux: secret-tool lookup service QuarnLauncher account <name>).
// Blocking: call on the blocking pool. Every failure is Keyring.

#include <string>
#include <string_view>

#include "auth/store/account.hpp"
#include "core/error.hpp"

namespace quarn {

inline constexpr std::string_view kCredentialService = "QuarnLauncher";

struct AccountTokens {
  std::string mc_access_token;
  std::string ms_refresh_token;
};

std::string credential_entry_name(std::string_view uuid, std::string_view token_key);

// Creates or replaces the account's entries of the tokens it holds. An empty token is one that
// was never loaded (a missing entry): it is not written, so nothing replaces an entry with
// empty text.
Status save_account_tokens(const Account& account);
// A missing entry reads as empty text.
Result<AccountTokens> load_account_tokens(std::string_view uuid);
// A missing entry is no error.
Status delete_account_tokens(std::string_view uuid);

}  // namespace quarn
