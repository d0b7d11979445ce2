#pragma once
// The account store on disk: accounts.json in the data root for the records, the operating
// system's credential store for the tokens (account_tokens.hpp). Loaded once at start-up and
// written back whole, under the store's lock, after every change.

#include <filesystem>
#include <string_view>

#include "auth/store/account.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"

namespace quarn {

inline constexpr std::string_view kAccountsFileName = "accounts.json";

// Missing file: an empty store, the credential store untouched. A file that cannot be read: Io.
// A file that does not parse: kept aside as "accounts.json.corrupt-<UTC time>" with its tokens
// removed and readable by the user alone, then an empty store. Tokens come from the credential
// store (a missing entry is empty text); tokens still in an older file are moved there and the
// file is rewritten without them. When the credential store cannot be reached (Keyring), the
// store still loads: `keyring_error` says why, the accounts whose tokens are there are marked
// `tokens_unavailable`, those whose tokens the older file holds keep them (marked
// `tokens_in_older_file`), and nothing is written, so a later start moves them. A locked keyring
// counts as out of reach. When the file cannot be rewritten (Io), the store loads with the older
// file's tokens as well and a later start moves them. Other failures of the credential store
// are Keyring.
Task<Result<AccountStore>> load_accounts(std::filesystem::path root);

// What using an account marked `tokens_unavailable` answers: Keyring, "cannot be reached: "
// and the reason.
AppError keyring_unreachable_error(const AccountStore& store);
// What using an account with a missing token answers (needs_sign_in, the credential store
// reached): Auth, cause SignInNeeded.
AppError sign_in_needed_error(const Account& account);

// Writes the credential entries of every account (but those marked `tokens_unavailable`, and no
// token that is empty because it was never loaded), then accounts.json
// (atomically). The caller holds the store's lock. Io (folder, file), Keyring (an entry; the file is then not written;
// also an account whose tokens are partly in the older file alone, which a rewrite would lose).
Task<Status> save_accounts(const std::filesystem::path& root, const AccountStore& store);

// Forgets the account `uuid`, all or nothing: `after` is the store without it. Its credential
// entries go first, so a credential store out of reach changes nothing (Keyring), and they must
// then be gone (Keyring when one is still found); then the file is written, and should that fail
// the entries are put back. Blocking; the caller holds the
// store's lock and puts `after` in place only on success.
Status remove_account_sync(const std::filesystem::path& root, const AccountStore& after, std::string_view uuid);

// The same, blocking, for code already on the blocking pool.
Result<AccountStore> load_accounts_sync(const std::filesystem::path& root);
Status save_accounts_sync(const std::filesystem::path& root, const AccountStore& store);

}  // namespace quarn
