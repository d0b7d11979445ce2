#include "auth/store/account_store.hpp"

namespace quarn {

namespace {
JsonResult<Instant> read_time(const Json& v) {
  auto s = json_string(v);
  if (!s) return std::unexpected(s.error());
  auto t = parse_rfc3339(*s);
  if (!t) return std::unexpected("invalid value: string " + Json(*s).dump() + ", expected an RFC 3339 date and time");
  return *t;
}

JsonResult<Account> account_from_json(const Json& v) {
  Account a;
  std::optional<std::string> access, refresh;
  RecordReader r(v, "Account");
  r.required("uuid", a.uuid, as_string())
      .required("username", a.username, as_string())
      .optional("mc_access_token", access, as_string())
      .required<Instant>("mc_expires_at", a.mc_expires_at, read_time)
      .optional("ms_refresh_token", refresh, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  a.mc_access_token = access.value_or("");
  a.ms_refresh_token = refresh.value_or("");
  return a;
}
}  // namespace

Json account_info_to_json(const Account& a) {
  Json j = Json::object();
  j["uuid"] = a.uuid;
  j["username"] = a.username;
  j["mc_expires_at"] = format_rfc3339(a.mc_expires_at);
  return j;
}

Json account_store_to_json(const AccountStore& s) {
  Json list = Json::array();
  for (const auto& a : s.accounts) list.push_back(account_info_to_json(a));
  Json j = Json::object();
  j["accounts"] = std::move(list);
  j["active_uuid"] = s.active_uuid ? Json(*s.active_uuid) : Json(nullptr);
  return j;
}

JsonResult<AccountStore> parse_account_store(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  AccountStore s;
  RecordReader r(*doc, "AccountStore");
  r.required<std::vector<Account>>("accounts", s.accounts, json_list<Account>(account_from_json))
      .optional("active_uuid", s.active_uuid, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return s;
}

}  // namespace quarn
