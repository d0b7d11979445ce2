#include "auth/store/account_tokens.hpp"

#include "platform/credentials.hpp"

namespace quarn {

namespace {
constexpr std::string_view kAccessKey = "mc_access_token";
constexpr std::string_view kRefreshKey = "ms_refresh_token";

Result<std::string> load_one(std::string_view uuid, std::string_view key) {
  auto secret = platform::read_credential(kCredentialService, credential_entry_name(uuid, key));
  if (!secret) return fail(secret.error());
  return secret->value_or(std::string{});
}
}  // namespace

std::string credential_entry_name(std::string_view uuid, std::string_view token_key) {
  std::string name(uuid);
  name += ':';
  name += token_key;
  return name;
}

Status save_account_tokens(const Account& account) {
  if (!account.mc_access_token.empty()) {
    if (auto r = platform::write_credential(kCredentialService, credential_entry_name(account.uuid, kAccessKey),
                                            account.mc_access_token);
        !r)
      return r;
  }
  if (account.ms_refresh_token.empty()) return {};
  return platform::write_credential(kCredentialService, credential_entry_name(account.uuid, kRefreshKey),
                                    account.ms_refresh_token);
}

Result<AccountTokens> load_account_tokens(std::string_view uuid) {
  AccountTokens t;
  auto access = load_one(uuid, kAccessKey);
  if (!access) return fail(access.error());
  auto refresh = load_one(uuid, kRefreshKey);
  if (!refresh) return fail(refresh.error());
  t.mc_access_token = std::move(*access);
  t.ms_refresh_token = std::move(*refresh);
  return t;
}

Status delete_account_tokens(std::string_view uuid) {
  if (auto r = platform::delete_credential(kCredentialService, credential_entry_name(uuid, kAccessKey)); !r) return r;
  return platform::delete_credential(kCredentialService, credential_entry_name(uuid, kRefreshKey));
}

}  // namespace quarn
