#include "shell/sign_in_popup.hpp"

#include <atomic>
#include <memory>

#include "auth/ms/endpoints.hpp"
#include "auth/ms/ms_token.hpp"
#include "auth/ms/xbox_login.hpp"
#include "auth/store/account_store.hpp"
#include "core/logging.hpp"
#include "core/url.hpp"
#include "core/uuid.hpp"
#include "shell/window_host.hpp"

namespace quarn {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding: "+" is a blank, "%XX" a byte; a broken escape
// stays as it is.
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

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

std::string build_authorize_url(std::string_view state) {
  return std::string(ms::kAccountOrigin) + std::string(ms::kAuthorizePath) + "?client_id=" + std::string(ms::kClientId) +
         "&response_type=code&redirect_uri=" + url_encode(ms::kDesktopRedirectUri) + "&scope=" + url_encode(ms::kScope) +
         "&prompt=select_account&state=" + url_encode(state);
}

std::optional<RedirectData> match_desktop_redirect(std::string_view url) {
  static const auto expected = parse_url(ms::kDesktopRedirectUri);
  auto parts = parse_url(url);
  if (!parts || !expected || parts->scheme != expected->scheme || parts->host != expected->host) return std::nullopt;
  if (parts->port && *parts->port != 443) return std::nullopt;
  std::string_view rest = parts->rest;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  auto question = rest.find('?');
  if (rest.substr(0, question) != expected->rest) return std::nullopt;

  RedirectData data;
  if (question == std::string_view::npos) return data;
  std::string_view query = rest.substr(question + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto name = form_decode(pair.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (name == "code" && !data.code) data.code = value;
    else if ((name == "error" || name == "error_description") && !data.error) data.error = value;
    else if (name == "state" && !data.state) data.state = value;
  }
  return data;
}

bool sign_in_page_allowed(std::string_view url, const HttpClient& http) {
  if (url == "about:blank" || url == "about:srcdoc") return true;
  return http.resolve_url(url).has_value();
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
