#include "auth/store/account.hpp"

#include <algorithm>

namespace quarn {

bool needs_sign_in(const Account& account) {
  return account.tokens_unavailable || account.mc_access_token.empty() || account.ms_refresh_token.empty();
}

AccountInfo account_info(const Account& account) {
  return AccountInfo{account.uuid, account.username, account.mc_expires_at};
}

Json account_info_to_json(const AccountInfo& info) {
  Json j = Json::object();
  j["uuid"] = info.uuid;
  j["username"] = info.username;
  j["mc_expires_at"] = format_rfc3339(info.mc_expires_at);
  return j;
}

Json account_info_to_json(const Account& account) { return account_info_to_json(account_info(account)); }

void AccountStore::upsert(Account account) {
  active_uuid = account.uuid;
  auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.uuid == account.uuid; });
  if (it != accounts.end())
    *it = std::move(account);
  else
    accounts.push_back(std::move(account));
}

void AccountStore::remove(std::string_view uuid) {
  std::erase_if(accounts, [&](const Account& a) { return a.uuid == uuid; });
  if (active_uuid && *active_uuid == uuid)
    active_uuid = accounts.empty() ? std::nullopt : std::optional<std::string>(accounts.front().uuid);
}

const Account* AccountStore::find(std::string_view uuid) const {
  for (const auto& a : accounts)
    if (a.uuid == uuid) return &a;
  return nullptr;
}

Json account_store_to_json(const AccountStore& store) {
  Json list = Json::array();
  bool affected = false;  // an account that the unreachable credential store leaves short
  for (const auto& a : store.accounts) {
    auto info = account_info_to_json(a);
    if (needs_sign_in(a)) info["needs_sign_in"] = true;
    if (a.tokens_unavailable || a.tokens_in_older_file) affected = true;
    list.push_back(std::move(info));
  }
  Json j = Json::object();
  j["accounts"] = std::move(list);
  j["active_uuid"] = store.active_uuid ? Json(*store.active_uuid) : Json(nullptr);
  if (affected && store.keyring_error) j["keyring_error"] = *store.keyring_error;
  return j;
}

}  // namespace quarn
