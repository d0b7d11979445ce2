#pragma once
// The account commands and both sign-ins (device code, pop-up window), with typed arguments; the command layer decodes
// the arguments, routes by name and turns a failure into its display text. Every reply that
// carries an account carries its public form, never a token.

#include <string>

#include "app/app_state.hpp"
#include "auth/sign_in_popup.hpp"
#include "core/app_handle.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

// The store in its list_accounts form.
Json to_reply_json(const AccountStore& v);

// {"accounts":[AccountInfo…],"active_uuid":string|null}
Task<Result<Json>> list_accounts_command(AppState& state);
// null; NoAccount when no stored account has the uuid (matched byte for byte).
Task<Result<Json>> set_active_account_command(AppState& state, std::string uuid);
// null; removing an unknown uuid is no error. The credential entries go after the file is saved.
Task<Result<Json>> remove_account_command(AppState& state, std::string uuid);

// The device code as received; the code is kept pending for auth_poll.
Task<Result<Json>> auth_start_command(AppState& state);
// null while the user has not confirmed; then the signed-in account (AccountInfo), stored and
// active. "auth expired" when nothing is pending.
Task<Result<Json>> auth_poll_command(AppState& state);
// null; forgets the pending device code and the pop-up sign-in marker.
Task<Result<Json>> auth_cancel_command(AppState& state);

// The sign-in through a pop-up window (see auth/sign_in_popup.hpp): opens the pop-up (closing
// an earlier one) and answers at once. The outcome reaches the page as "auth:success" (the
// account without tokens) or "auth:error" (a text), never as a command reply.
Task<Status> auth_open_window(AppHandlePtr handle, const AppState& state);

// The rest of the pop-up sign-in, started by the window's hook with what the redirect carried.
Task<void> finish_popup_login(AppHandlePtr handle, AppState state, RedirectData redirect);

}  // namespace quarn
