#pragma once
// accounts.json: the accounts without their tokens, and the active uuid. Files written before
// the tokens moved to the credential store still carry them; they are read so that they can be
// moved over, and never written again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/store/account.hpp"
#include "core/json.hpp"

namespace quarn {

// One account of the file; `account` has empty tokens, the file's own tokens (if any) are apart.
struct AccountsFileEntry {
  Account account;
  std::optional<std::string> mc_access_token;
  std::optional<std::string> ms_refresh_token;
};

struct AccountsFile {
  std::vector<AccountsFileEntry> accounts;
  std::optional<std::string> active_uuid;
};

// Strict: not one object, a missing required key, a repeated key, a wrong type or an unreadable
// timestamp refuses the whole file. Unknown keys are ignored.
JsonResult<AccountsFile> parse_accounts_file(std::string_view text);

// Pretty JSON, two-space indent, no final line break; never a token.
std::string format_accounts_file(const AccountStore& store);

// The text with the value of every "mc_access_token" and "ms_refresh_token" removed, for a copy
// of a damaged file that is kept for the user. Works on text that is not JSON at all.
std::string strip_account_tokens(std::string_view text);

}  // namespace quarn
