#include "handlers/auth.hpp"

#include <atomic>
#include <memory>

#include "auth/accounts.hpp"
#include "auth/sign_in_popup.hpp"
#include "core/logging.hpp"
#include "core/url.hpp"
#include "core/uuid.hpp"
#include "shell/window_host.hpp"

namespace quarn {

namespace {

void emit_error(const AppHandlePtr& handle, const std::string& text) {
  if (handle) (void)handle->emit("auth:error", Json(text));
}

void emit_failure(const AppHandlePtr& handle, const AppError& error) {
  if (handle) (void)handle->emit_failure("auth:error", error);
}

// Forgets the pending pop-up sign-in if it is still the one of this token (a newer one is left
// alone); true when it was.
Task<bool> forget_pending(const AppState& state, const std::string& token) {
  auto marker = co_await state.pkce_verifier->lock();
  if (!*marker || **marker != token) co_return false;
  marker->reset();
  co_return true;
}

// A pop-up that the player closes is their cancel, not a failure: the page goes back to rest.
Task<void> end_after_close(AppHandlePtr handle, AppState state, std::string token) {
  bool ours = co_await forget_pending(state, token);
  if (!ours) co_return;
  if (handle) (void)handle->emit("auth:cancel", Json(nullptr));
}

// A sign-in page that could not be loaded ends the sign-in; the shell has closed the pop-up.
Task<void> end_after_failed_load(AppHandlePtr handle, AppState state, std::string token, AppError error) {
  bool ours = co_await forget_pending(state, token);
  if (!ours) co_return;
  emit_failure(handle, error);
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
  window.on_user_close = [weak, state, caught, token] {
    if (!caught->load()) Runtime::shared().spawn(end_after_close(weak.lock(), state, token));
  };
  window.on_load_failed = [weak, state, caught, token](const std::string& url, const std::string& reason, Cause cause) {
    if (caught->exchange(true)) return;
    AppError error = sign_in_page_failed(url, reason, cause);
    log()->info("sign-in window: {}", display_app_error(error));
    Runtime::shared().spawn(end_after_failed_load(weak.lock(), state, token, std::move(error)));
  };
  return window;
}

}  // namespace

Json to_reply_json(const AccountStore& v) { return account_store_to_json(v); }

Task<Result<Json>> list_accounts_command(AppState& state) {
  Json reply = co_await accounts_without_tokens(*state.accounts);
  co_return reply;
}

Task<Result<Json>> set_active_account_command(AppState& state, std::string uuid) {
  auto done = co_await activate_account(*state.root, *state.accounts, std::move(uuid));
  if (!done) co_return fail(done.error());
  co_return Json(nullptr);
}

Task<Result<Json>> remove_account_command(AppState& state, std::string uuid) {
  auto done = co_await forget_account(*state.root, *state.accounts, std::move(uuid));
  if (!done) co_return fail(done.error());
  co_return Json(nullptr);
}

Task<Result<Json>> auth_start_command(AppState& state) {
  auto code = co_await start_device_sign_in(state.http->config(), *state.pending_device_code);
  if (!code) co_return fail(code.error());
  co_return ms::device_code_to_json(*code);
}

Task<Result<Json>> auth_poll_command(AppState& state) {
  auto account =
      co_await poll_device_sign_in(*state.root, state.http->config(), *state.accounts, *state.pending_device_code);
  if (!account) co_return fail(account.error());
  if (!*account) co_return Json(nullptr);
  co_return account_info_to_json(**account);
}

Task<Result<Json>> auth_cancel_command(AppState& state) {
  co_await cancel_sign_in(*state.pending_device_code, *state.pkce_verifier);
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

  auto account = co_await finish_code_sign_in(*state.root, state.http->config(), *state.accounts, *redirect.code);
  if (!account) {
    emit_failure(handle, account.error());
    co_return;
  }
  Json info = account_info_to_json(*account);
  if (handle) (void)handle->emit("auth:success", info);
}

}  // namespace quarn
