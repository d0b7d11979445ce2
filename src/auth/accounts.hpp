#pragma once
// The operations behind the account commands and the sign-ins: the stored accounts without their
// tokens, the active account, removal, the device-code sign-in with its pending code, and the
// end of the pop-up sign-in once its code has come back. Every account handed out is the stored
// record; replies carry its public form only.

#include <filesystem>
#include <optional>
#include <string>

#include "auth/ms/ms_token.hpp"
#include "auth/store/account.hpp"
#include "auth/store/account_store.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"

namespace quarn {

// The list_accounts reply (account_store_to_json), made under the lock: never a token.
Task<Json> accounts_without_tokens(Locked<AccountStore>& accounts);
// NoAccount when no stored account has the uuid (matched byte for byte). A failed save changes
// nothing in memory either.
Task<Status> activate_account(const std::filesystem::path& root, Locked<AccountStore>& accounts, std::string uuid);
// Removing an unknown uuid is no error. All or nothing (remove_account_sync): on failure the
// account stays in memory, in the file and in the credential store.
Task<Status> forget_account(const std::filesystem::path& root, Locked<AccountStore>& accounts, std::string uuid);

// The request goes out before the slot is locked; a failure leaves an earlier code pending.
Task<Result<ms::DeviceCode>> start_device_sign_in(const HttpClientConfig& http_config,
                                                  Locked<std::optional<PendingDeviceCode>>& pending);
// Nothing while the user has not confirmed; then the signed-in account, stored and active.
// "auth expired" when nothing is pending; a failed save changes no account and keeps the code
// pending.
Task<Result<std::optional<Account>>> poll_device_sign_in(const std::filesystem::path& root,
                                                         const HttpClientConfig& http_config,
                                                         Locked<AccountStore>& accounts,
                                                         Locked<std::optional<PendingDeviceCode>>& pending);
// Forgets the pending device code and the pop-up sign-in marker.
Task<void> cancel_sign_in(Locked<std::optional<PendingDeviceCode>>& pending,
                          Locked<std::optional<std::string>>& popup_marker);

// The pop-up sign-in's code exchanged for tokens, the game account signed in, stored and active;
// a failed save changes no account.
Task<Result<Account>> finish_code_sign_in(const std::filesystem::path& root, const HttpClientConfig& http_config,
                                          Locked<AccountStore>& accounts, std::string code);

}  // namespace quarn
