#include "auth/accounts.hpp"

#include "auth/ms/xbox_login.hpp"

namespace quarn {

Task<Json> accounts_without_tokens(Locked<AccountStore>& accounts) {
  Json reply;
  {
    auto held = co_await accounts.lock();
    reply = account_store_to_json(*held);
  }
  co_return reply;
}

Task<Status> activate_account(const std::filesystem::path& root, Locked<AccountStore>& accounts, std::string uuid) {
  auto held = co_await accounts.lock();
  if (!held->find(uuid)) co_return fail(AppError::no_account());
  // Disk first: a switch that cannot be saved changes nothing, so the page and the next launch
  // agree on the account.
  AccountStore after = *held;
  after.active_uuid = uuid;
  auto saved = co_await save_accounts(root, after);
  if (!saved) co_return fail(saved.error());
  *held = std::move(after);
  co_return Status{};
}

Task<Status> forget_account(const std::filesystem::path& root, Locked<AccountStore>& accounts, std::string uuid) {
  auto held = co_await accounts.lock();
  AccountStore after = *held;
  after.remove(uuid);
  auto removed = co_await run_blocking([&] { return remove_account_sync(root, after, uuid); });
  if (!removed) co_return fail(removed.error());
  *held = std::move(after);
  co_return Status{};
}

Task<Result<ms::DeviceCode>> start_device_sign_in(const HttpClientConfig& http_config,
                                                  Locked<std::optional<PendingDeviceCode>>& pending) {
  auto code = co_await ms::request_device_code(http_config);
  if (!code) co_return fail(code.error());
  {
    auto slot = co_await pending.lock();
    *slot = PendingDeviceCode{code->device_code};
  }
  co_return std::move(*code);
}

Task<Result<std::optional<Account>>> poll_device_sign_in(const std::filesystem::path& root,
                                                         const HttpClientConfig& http_config,
                                                         Locked<AccountStore>& accounts,
                                                         Locked<std::optional<PendingDeviceCode>>& pending) {
  std::string device_code;
  {
    auto slot = co_await pending.lock();
    if (!*slot) co_return fail(AppError::auth_expired());
    device_code = (*slot)->device_code;
  }

  auto client = ms::ms_http_client(http_config);
  if (!client) co_return fail(client.error());
  auto tokens = co_await ms::poll_device_token(**client, std::move(device_code));
  if (!tokens) co_return fail(tokens.error());
  if (!*tokens) co_return std::optional<Account>{};
  auto account = co_await ms::xbox_minecraft_login(**client, std::move((*tokens)->access_token),
                                                   std::move((*tokens)->refresh_token));
  if (!account) co_return fail(account.error());

  auto held = co_await accounts.lock();
  AccountStore after = *held;
  after.upsert(*account);
  // A failed save changes nothing and keeps the code pending, so the sign-in can be completed
  // again.
  auto saved = co_await save_accounts(root, after);
  if (!saved) co_return fail(saved.error());
  *held = std::move(after);
  {
    auto slot = co_await pending.lock();
    slot->reset();
  }
  held.release();
  co_return std::optional<Account>(std::move(*account));
}

Task<void> cancel_sign_in(Locked<std::optional<PendingDeviceCode>>& pending,
                          Locked<std::optional<std::string>>& popup_marker) {
  {
    auto slot = co_await pending.lock();
    slot->reset();
  }
  {
    auto marker = co_await popup_marker.lock();
    marker->reset();
  }
}

Task<Result<Account>> finish_code_sign_in(const std::filesystem::path& root, const HttpClientConfig& http_config,
                                          Locked<AccountStore>& accounts, std::string code) {
  auto client = ms::ms_http_client(http_config);
  if (!client) co_return fail(client.error());
  auto tokens = co_await ms::exchange_auth_code(**client, std::move(code));
  if (!tokens) co_return fail(tokens.error());
  auto account = co_await ms::xbox_minecraft_login(**client, tokens->access_token, tokens->refresh_token);
  if (!account) co_return fail(account.error());
  {
    auto held = co_await accounts.lock();
    AccountStore after = *held;
    after.upsert(*account);
    auto saved = co_await save_accounts(root, after);
    if (!saved) co_return fail(saved.error());
    *held = std::move(after);
  }
  co_return std::move(*account);
}

}  // namespace quarn
