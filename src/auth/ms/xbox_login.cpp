#include "auth/ms/xbox_login.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "auth/ms/answer.hpp"
#include "auth/ms/endpoints.hpp"
#include "core/logging.hpp"

namespace quarn::ms {

namespace {

struct XblXui {
  std::string uhs;
};

struct XblResponse {
  std::string token;
  std::vector<XblXui> xui;
};

struct McLoginResponse {
  std::string access_token;
  std::int64_t expires_in = 0;
};

struct McProfileResponse {
  std::string id;
  std::string name;
};

JsonResult<XblXui> read_xui(const Json& v) {
  XblXui x;
  RecordReader r(v, "XblXui");
  r.required("uhs", x.uhs, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return x;
}

JsonResult<std::vector<XblXui>> read_claims(const Json& v) {
  std::vector<XblXui> xui;
  RecordReader r(v, "XblDisplayClaims");
  r.required<std::vector<XblXui>>("xui", xui, json_list<XblXui>(read_xui));
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return xui;
}

JsonResult<XblResponse> read_xbl(const Json& v) {
  XblResponse x;
  RecordReader r(v, "XblResponse");
  r.required("Token", x.token, as_string()).required<std::vector<XblXui>>("DisplayClaims", x.xui, read_claims);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return x;
}

JsonResult<McLoginResponse> read_mc_login(const Json& v) {
  McLoginResponse m;
  RecordReader r(v, "McLoginResponse");
  r.required("access_token", m.access_token, as_string()).required("expires_in", m.expires_in, as_i64());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

JsonResult<McProfileResponse> read_profile(const Json& v) {
  McProfileResponse p;
  RecordReader r(v, "McProfileResponse");
  r.required("id", p.id, as_string()).required("name", p.name, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return p;
}

HttpRequest json_post(std::string url, const Json& body) {
  HttpRequest req;
  req.method = "POST";
  req.url = std::move(url);
  req.headers.push_back({"content-type", "application/json"});
  req.body = to_compact(body);
  req.timeout = kSignInRequestTimeout;
  return req;
}

// Request bodies: compact, keys in byte order.
Json user_auth_body(const std::string& ms_access_token) {
  Json props = Json::object();
  props["AuthMethod"] = "RPS";
  props["RpsTicket"] = ms_access_token;
  props["SiteName"] = kXboxUserAuthHost;
  Json body = Json::object();
  body["Properties"] = std::move(props);
  body["RelyingParty"] = kXboxRelyingParty;
  body["TokenType"] = "JWT";
  return body;
}

Json xsts_body(const std::string& user_token) {
  Json tokens = Json::array();
  tokens.push_back(user_token);
  Json props = Json::object();
  props["SandboxId"] = "RETAIL";
  props["UserTokens"] = std::move(tokens);
  Json body = Json::object();
  body["Properties"] = std::move(props);
  body["RelyingParty"] = kMinecraftRelyingParty;
  body["TokenType"] = "JWT";
  return body;
}

Json login_body(const std::string& user_hash, const std::string& xsts_token) {
  Json body = Json::object();
  body["identityToken"] = "XBL3.0 x=" + user_hash + ";" + xsts_token;
  return body;
}

bool is_hex_id(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The expiry as seconds from now, kept inside what a time point can hold.
std::chrono::seconds lifetime_less_margin(std::int64_t expires_in) {
  constexpr std::int64_t kLimit = std::int64_t{100} * 366 * 24 * 3600;  // a century
  return std::chrono::seconds(std::clamp<std::int64_t>(expires_in, -kLimit, kLimit) - 60);
}

}  // namespace

std::string xsts_error_text(const Json& body) {
  constexpr std::string_view kDenied = "XSTS denied";
  if (!body.is_object()) return std::string(kDenied);
  auto it = body.find("XErr");
  if (it == body.end() || !it->is_number_unsigned()) return std::string(kDenied);
  switch (it->get<std::uint64_t>()) {
    case 2148916233:
      return "no Xbox account linked to this Microsoft account";
    case 2148916234:
      return "XSTS denied";
    case 2148916235:
      return "Xbox Live is not available in your country";
    case 2148916236:
    case 2148916237:
      return "adult verification required";
    case 2148916238:
      return "account is a child \xE2\x80\x94 needs to be added to a Family";
    default:
      return std::string(kDenied);
  }
}

std::string dashed_uuid(std::string_view id) {
  if (id.size() != 32 || id.find('-') != std::string_view::npos) return std::string(id);
  std::string out;
  out.reserve(36);
  out.append(id.substr(0, 8)).append("-").append(id.substr(8, 4)).append("-").append(id.substr(12, 4));
  out.append("-").append(id.substr(16, 4)).append("-").append(id.substr(20, 12));
  return out;
}

Task<Result<Account>> xbox_minecraft_login(HttpClient& client, std::string ms_access_token,
                                           std::string ms_refresh_token) {
  // 1. Xbox Live user authentication.
  auto user_req = json_post(std::string(kXboxUserAuthOrigin) + "/user/authenticate", user_auth_body(ms_access_token));
  user_req.headers.push_back({"Accept", "application/json"});
  user_req.headers.push_back({"x-xbl-contract-version", "1"});
  auto user_sent = co_await client.send(std::move(user_req));
  if (!user_sent) co_return fail(user_sent.error());
  auto user_checked = check_status(std::move(*user_sent));
  if (!user_checked) co_return fail(user_checked.error());
  auto user = decode_body<XblResponse>(*user_checked, read_xbl);
  if (!user) co_return fail(user.error());
  if (user->xui.empty()) co_return fail(AppError::auth("no xui claim"));
  std::string user_hash = user->xui.front().uhs;

  // 2. XSTS authorization.
  auto xsts_req = json_post(std::string(kXstsOrigin) + "/xsts/authorize", xsts_body(user->token));
  xsts_req.headers.push_back({"Accept", "application/json"});
  auto xsts_sent = co_await client.send(std::move(xsts_req));
  if (!xsts_sent) co_return fail(xsts_sent.error());
  if (xsts_sent->status == 401) {
    auto doc = parse_json(xsts_sent->body);
    if (!doc) co_return fail(decode_failure(*xsts_sent, doc.error()));
    co_return fail(AppError::auth(xsts_error_text(*doc)));
  }
  auto xsts_checked = check_status(std::move(*xsts_sent));
  if (!xsts_checked) co_return fail(xsts_checked.error());
  auto xsts = decode_body<XblResponse>(*xsts_checked, read_xbl);
  if (!xsts) co_return fail(xsts.error());

  // 3. Minecraft services login; the user hash is always the one from step 1.
  auto login_sent = co_await client.send(json_post(
      std::string(kMinecraftServicesOrigin) + "/authentication/login_with_xbox", login_body(user_hash, xsts->token)));
  if (!login_sent) co_return fail(login_sent.error());
  auto login_checked = check_status(std::move(*login_sent));
  if (!login_checked) co_return fail(login_checked.error());
  auto login = decode_body<McLoginResponse>(*login_checked, read_mc_login);
  if (!login) co_return fail(login.error());

  // 4. The player's profile.
  HttpRequest profile_req;
  profile_req.url = std::string(kMinecraftServicesOrigin) + "/minecraft/profile";
  profile_req.headers.push_back({"authorization", "Bearer " + login->access_token});
  profile_req.timeout = kSignInRequestTimeout;
  auto profile_sent = co_await client.send(std::move(profile_req));
  if (!profile_sent) co_return fail(profile_sent.error());
  if (profile_sent->status == 404) {
    AppError not_owned = AppError::auth("Microsoft account does not own Minecraft");
    not_owned.cause = Cause::GameNotOwned;
    co_return fail(std::move(not_owned));
  }
  auto profile_checked = check_status(std::move(*profile_sent));
  if (!profile_checked) co_return fail(profile_checked.error());
  auto profile = decode_body<McProfileResponse>(*profile_checked, read_profile);
  if (!profile) co_return fail(profile.error());
  // The id becomes a credential name, a game argument and a URL segment: only the documented
  // form is taken.
  if (!is_hex_id(profile->id)) co_return fail(AppError::auth("invalid Minecraft profile id"));

  // 5. The account.
  Account account;
  account.uuid = dashed_uuid(profile->id);
  account.username = std::move(profile->name);
  account.mc_access_token = std::move(login->access_token);
  account.mc_expires_at = now_utc() + lifetime_less_margin(login->expires_in);
  account.ms_refresh_token = std::move(ms_refresh_token);
  log()->info("signed in to the Minecraft services as {} ({})", account.username, account.uuid);
  co_return account;
}

}  // namespace quarn::ms
