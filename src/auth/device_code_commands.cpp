#include "auth/account_commands.hpp"
#include "auth/ms/ms_token.hpp"
#include "auth/ms/xbox_login.hpp"
#include "auth/store/account_store.hpp"

namespace quarn {

Task<Result<Json>> auth_start_command(AppState& state) {
  // The request goes out before the slot is locked; a failure leaves an earlier code pending.
  auto code = co_await ms::request_device_code(state.http->config());
  if (!code) co_return fail(code.error());
  {
    auto pending = co_await state.pending_device_code->lock();
    *pending = PendingDeviceCode{code->device_code};
  }
  co_return ms::device_code_to_json(*code);
}

Task<Result<Json>> auth_poll_command(AppState& state) {
  std::string device_code;
  {
    auto pending = co_await state.pending_device_code->lock();
    if (!*pending) co_return fail(AppError::auth_expired());
    device_code = (*pending)->device_code;
  }

  auto client = ms::ms_http_client(state.http->config());
  if (!client) co_return fail(client.error());
  auto tokens = co_await ms::poll_device_token(**client, std::move(device_code));
  if (!tokens) co_return fail(tokens.error());
  if (!*tokens) co_return Json(nullptr);
  auto account = co_await ms::xbox_minecraft_login(**client, std::move((*tokens)->access_token),
                                                   std::move((*tokens)->refresh_token));
  if (!account) co_return fail(account.error());

  auto accounts = co_await state.accounts->lock();
  accounts->upsert(*account);
  // A failed save keeps the code pending, so the sign-in can be completed again.
  if (auto saved = co_await save_accounts(*state.root, *accounts); !saved) co_return fail(saved.error());
  {
    auto pending = co_await state.pending_device_code->lock();
    pending->reset();
  }
  accounts.release();
  co_return account_info_to_json(*account);
}

Task<Result<Json>> auth_cancel_command(AppState& state) {
  {
    auto pending = co_await state.pending_device_code->lock();
    pending->reset();
  }
  {
    auto verifier = co_await state.pkce_verifier->lock();
    verifier->reset();
  }
  co_return Json(nullptr);
}

}  // namespace quarn
