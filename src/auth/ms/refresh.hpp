#pragma once
// The token refresh before use: a stored account is handed out with a Minecraft token that has
// not expired, renewed through the Microsoft refresh grant and the Xbox Live chain when it has.

#include <filesystem>
#include <string>

#include "auth/store/account.hpp"
#include "auth/store/account_store.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"

namespace quarn {

// The caller holds the accounts lock and passes the locked store; the lock stays held across
// the renewal's requests and its save, so two callers never renew the same account twice.
// A fresh account is returned as stored, with nothing requested or written. A renewed one is
// upserted (and so becomes the active account) and saved before it is returned; a failed save
// is logged, and the renewed account stays in memory for this run and is returned all the same.
// NoAccount when no account has the uuid; Keyring (cause KeyringUnreachable) when its tokens
// could not be read, Auth (cause SignInNeeded) when one is missing: a token that is not known is
// never handed out as empty; the errors of the requests.
// `http_config` is the shared client's configuration (service overrides, trusted roots).
Task<Result<Account>> refresh_account(const std::filesystem::path& root, AccountStore& store, std::string uuid,
                                      const HttpClientConfig& http_config);

// For the launch: the active account, fresh. Reads the active uuid under the accounts lock,
// then takes the lock again for refresh_account. NoAccount when none is active.
Task<Result<Account>> refresh_active_account(const std::filesystem::path& root, Locked<AccountStore>& accounts,
                                             const HttpClientConfig& http_config);

}  // namespace quarn
