#include "auth/ms/refresh.hpp"

#include "auth/ms/ms_token.hpp"
#include "auth/ms/xbox_login.hpp"
#include "auth/store/account_store.hpp"
#include "core/logging.hpp"

namespace quarn {

Task<Result<Account>> refresh_account(const std::filesystem::path& root, AccountStore& store, std::string uuid,
                                      const HttpClientConfig& http_config) {
  const Account* stored = store.find(uuid);
  if (!stored) co_return fail(AppError::no_account());
  Account copy = *stored;
  if (copy.tokens_unavailable) co_return fail(keyring_unreachable_error(store));
  if (needs_sign_in(copy)) co_return fail(sign_in_needed_error(copy));
  if (copy.mc_expires_at > now_utc()) co_return copy;

  log()->info("the Minecraft token of {} has expired; renewing it", uuid);
  auto renewed = co_await [&]() -> Task<Result<Account>> {
    auto client = ms::ms_http_client(http_config);
    if (!client) co_return fail(client.error());
    auto tokens = co_await ms::refresh_ms_token(**client, copy.ms_refresh_token);
    if (!tokens) co_return fail(tokens.error());
    co_return co_await ms::xbox_minecraft_login(**client, std::move(tokens->access_token),
                                                std::move(tokens->refresh_token));
  }();
  if (!renewed) {
    log()->warn("renewing the Minecraft token of {} failed: {}", uuid, display_app_error(renewed.error()));
    co_return fail(renewed.error());
  }
  // The old refresh token may be spent now: the renewed account is kept in memory for this run
  // even when it cannot be saved, and the use it was renewed for goes ahead with it.
  renewed->tokens_in_older_file = copy.tokens_in_older_file;
  store.upsert(*renewed);
  auto saved = co_await save_accounts(root, store);
  if (saved)
    for (auto& account : store.accounts) account.tokens_in_older_file = false;  // the file holds none now
  else
    log()->warn("the renewed tokens of {} could not be saved; they are kept for this run: {}", uuid,
                display_app_error(saved.error()));
  co_return std::move(*renewed);
}

Task<Result<Account>> refresh_active_account(const std::filesystem::path& root, Locked<AccountStore>& accounts,
                                             const HttpClientConfig& http_config) {
  std::string uuid;
  {
    auto store = co_await accounts.lock();
    if (!store->active_uuid) co_return fail(AppError::no_account());
    uuid = *store->active_uuid;
  }
  auto store = co_await accounts.lock();
  co_return co_await refresh_account(root, *store, std::move(uuid), http_config);
}

}  // namespace quarn
