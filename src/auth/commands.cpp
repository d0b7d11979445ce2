#include "auth/commands.hpp"

#include <atomic>
#include <memory>

#include "auth/ms/ms_token.hpp"
#include "auth/ms/xbox_login.hpp"
#include "auth/sign_in_popup.hpp"
#include "auth/store/account_store.hpp"
#include "auth/store/account_tokens.hpp"
#include "core/logging.hpp"
#include "core/url.hpp"
#include "core/uuid.hpp"
#include "shell/window_host.hpp"

namespace quarn {

namespace {

void emit_error(const AppHandlePtr& handle, const std::string& text) {
  if (handle) (void)handle->emit("auth:error", Json(text));
}

// Ends the pending sign-in of a pop-up that the player closed, if it is still this one's.
Task<void> end_after_close(AppHandlePtr handle, AppState state, std::string token) {
  {
    auto marker = co_await state.pkce_verifier->lock();
    if (!*marker || **marker != token) co_return;
    marker->reset();
  }
  emit_error(handle, "sign-in window closed");
}

// The pop-up and its hooks, made outside the coroutine (g++ 12 mishandles aggregate temporaries
// in coroutine frames). The hooks hold the handle weakly: the window belongs to the host, not the
// other way round.
shell::ExternalWindow sign_in_window(const AppHandlePtr& handle, const AppState& state, std::string address,
                                     std::string token) {
  std::weak_ptr<AppHandle> weak = handle;
  auto caught = std::make_shared<std::atomic<bool>>(false);
  shell::ExternalWindow window;
  window.label = std::string(kSignInWindowLabel);
  window.title = std::string(kSignInWindowTitle);
  window.url = std::move(address);
  window.width = kSignInWindowWidth;
  window.height = kSignInWindowHeight;
  window.on_navigation = [weak, state, caught](const std::string& url) {
    if (auto redirect = match_desktop_redirect(url)) {
      caught->store(true);
      Runtime::shared().spawn(finish_popup_login(weak.lock(), state, std::move(*redirect)));
      return false;
    }
    bool allowed = sign_in_page_allowed(url, *state.http);
    if (!allowed) log()->debug("sign-in window: refused navigation to a non-https address");
    return allowed;
  };
  window.on_user_close = [weak, state, caught, token = std::move(token)] {
    if (!caught->load()) Runtime::shared().spawn(end_after_close(weak.lock(), state, token));
  };
  return window;
}

}  // namespace

Json to_reply_json(const AccountStore& v) { return account_store_to_json(v); }

Task<Result<Json>> list_accounts_command(AppState& state) {
  AccountStore copy;
  {
    auto accounts = co_await state.accounts->lock();
    for (const auto& a : accounts->accounts)
      copy.accounts.push_back(Account{a.uuid, a.username, {}, a.mc_expires_at, {}, a.tokens_unavailable});
    copy.active_uuid = accounts->active_uuid;
    copy.keyring_error = accounts->keyring_error;
  }
  co_return account_store_to_json(copy);
}

Task<Result<Json>> set_active_account_command(AppState& state, std::string uuid) {
  auto accounts = co_await state.accounts->lock();
  if (!accounts->find(uuid)) co_return fail(AppError::no_account());
  accounts->active_uuid = uuid;
  if (auto saved = co_await save_accounts(*state.root, *accounts); !saved) co_return fail(saved.error());
  co_return Json(nullptr);
}

Task<Result<Json>> remove_account_command(AppState& state, std::string uuid) {
  auto accounts = co_await state.accounts->lock();
  accounts->remove(uuid);
  if (auto saved = co_await save_accounts(*state.root, *accounts); !saved) co_return fail(saved.error());
  auto deleted = co_await run_blocking([&] { return delete_account_tokens(uuid); });
  if (!deleted) co_return fail(deleted.error());
  co_return Json(nullptr);
}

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


Task<Status> auth_open_window(AppHandlePtr handle, const AppState& state) {
  std::string token = random_hex(16);
  std::string authorize = build_authorize_url(token);
  {
    auto marker = co_await state.pkce_verifier->lock();
    *marker = token;
  }
  if (!parse_url(authorize)) co_return fail(AppError::other("invalid authorize address"));
  auto address = state.http->resolve_url(authorize);
  if (!address) co_return fail(AppError::other(display_app_error(address.error())));
  auto host = shell::window_host_of(handle);
  if (!host) co_return fail(AppError::other("no window host to open the sign-in window in"));

  auto opened = co_await host->open_window(sign_in_window(handle, state, *address, token));
  if (!opened) co_return fail(AppError::other(display_app_error(opened.error())));
  co_return Status{};
}

Task<void> finish_popup_login(AppHandlePtr handle, AppState state, RedirectData redirect) {
  if (auto host = shell::window_host_of(handle)) host->close_window(std::string(kSignInWindowLabel));

  std::optional<std::string> token;
  {
    auto marker = co_await state.pkce_verifier->lock();
    token = std::exchange(*marker, std::nullopt);
  }
  if (!token) {
    emit_error(handle, "missing pkce verifier");
    co_return;
  }
  // The redirect must answer this launcher's own request; anything else could sign the player
  // into someone else's account.
  if (redirect.state != token) {
    emit_error(handle, "state mismatch in sign-in redirect");
    co_return;
  }
  if (redirect.error) {
    emit_error(handle, *redirect.error);
    co_return;
  }
  if (!redirect.code) {
    emit_error(handle, "no code in redirect");
    co_return;
  }

  auto client = ms::ms_http_client(state.http->config());
  if (!client) {
    emit_error(handle, display_app_error(client.error()));
    co_return;
  }
  auto tokens = co_await ms::exchange_auth_code(**client, *redirect.code);
  if (!tokens) {
    emit_error(handle, display_app_error(tokens.error()));
    co_return;
  }
  auto account = co_await ms::xbox_minecraft_login(**client, tokens->access_token, tokens->refresh_token);
  if (!account) {
    emit_error(handle, display_app_error(account.error()));
    co_return;
  }

  Json info = account_info_to_json(*account);
  {
    auto accounts = co_await state.accounts->lock();
    accounts->upsert(*account);
    auto saved = co_await save_accounts(*state.root, *accounts);
    if (!saved) {
      emit_error(handle, display_app_error(saved.error()));
      co_return;
    }
  }
  if (handle) (void)handle->emit("auth:success", info);
}

}  // namespace quarn
