#include "support/auth/fake_auth_services.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/uuid.hpp"
#include "support/fake_services.hpp"

namespace quarn::testing {

namespace {

FakeResponse json_reply(int status, const Json& body) { return FakeResponse::json(body, status); }
FakeResponse empty_reply(int status) { return FakeResponse::text("", status); }

FakeResponse oauth_error(std::string_view code) {
  Json j = Json::object();
  j["error"] = code;
  j["error_description"] = fmt::format("AADSTS00000: {}", code);
  return json_reply(400, j);
}

std::optional<std::string> field(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view key) {
  for (const auto& [k, v] : fields)
    if (k == key) return v;
  return std::nullopt;
}

std::string dashed(std::string_view id) {
  return fmt::format("{}-{}-{}-{}-{}", id.substr(0, 8), id.substr(8, 4), id.substr(12, 4), id.substr(16, 4),
                     id.substr(20));
}

}  // namespace

std::vector<std::string> sign_in_origins() {
  return {"https://login.microsoftonline.com", "https://login.live.com", "https://user.auth.xboxlive.com",
          "https://xsts.auth.xboxlive.com", "https://api.minecraftservices.com"};
}

std::vector<std::pair<std::string, std::string>> form_fields(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> out;
  auto decode = [](std::string_view s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+')
        r += ' ';
      else if (s[i] == '%' && i + 2 < s.size()) {
        r += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else
        r += s[i];
    }
    return r;
  };
  while (!body.empty()) {
    auto amp = body.find('&');
    auto pair = body.substr(0, amp);
    auto eq = pair.find('=');
    out.emplace_back(decode(pair.substr(0, eq)), eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return out;
}

FakeAuthServices::FakeAuthServices() {
  tag_ = random_hex(4);
  player_id_ = random_hex(16);
  user_hash_ = "uhs" + random_hex(8);
  add_route("POST", kDeviceCodePath, &FakeAuthServices::device_code);
  add_route("POST", kTokenPath, &FakeAuthServices::token);
  add_route("POST", kUserAuthPath, &FakeAuthServices::user_auth);
  add_route("POST", kXstsPath, &FakeAuthServices::xsts);
  add_route("POST", kLoginPath, &FakeAuthServices::login);
  add_route("GET", kProfilePath, &FakeAuthServices::profile);
}

void FakeAuthServices::add_route(std::string method, std::string_view path,
                                 FakeResponse (FakeAuthServices::*logic)(const FakeRequest&)) {
  server_.route(std::move(method), std::string(path), [this, logic](const FakeRequest& req) {
    std::lock_guard lock(mu_);
    if (auto it = fixed_.find(req.path); it != fixed_.end()) return it->second;
    return (this->*logic)(req);
  });
}

Json FakeAuthServices::launcher_config() const {
  Json overrides = Json::object();
  for (const auto& o : sign_in_origins()) overrides[o] = origin();
  Json j = Json::object();
  j["origin_overrides"] = std::move(overrides);
  return j;
}

void FakeAuthServices::write_launcher_config(const std::filesystem::path& data_root) const {
  testing::write_launcher_config(data_root, launcher_config());
}

HttpClientConfig FakeAuthServices::http_config() const {
  HttpClientConfig c;
  for (const auto& o : sign_in_origins()) c.origin_overrides[o] = origin();
  return c;
}

std::string FakeAuthServices::player_id() const {
  std::lock_guard lock(mu_);
  return player_id_;
}
std::string FakeAuthServices::player_uuid() const {
  std::lock_guard lock(mu_);
  return player_id_.size() == 32 ? dashed(player_id_) : player_id_;
}
std::string FakeAuthServices::player_name() const {
  std::lock_guard lock(mu_);
  return player_name_;
}
void FakeAuthServices::set_player(std::string id, std::string name) {
  std::lock_guard lock(mu_);
  player_id_ = std::move(id);
  player_name_ = std::move(name);
}
void FakeAuthServices::set_owns_game(bool owns) {
  std::lock_guard lock(mu_);
  owns_game_ = owns;
}
void FakeAuthServices::set_mc_lifetime(std::int64_t expires_in) {
  std::lock_guard lock(mu_);
  mc_lifetime_ = expires_in;
}
void FakeAuthServices::set_pending_polls(int polls) {
  std::lock_guard lock(mu_);
  pending_polls_ = polls;
}
std::string FakeAuthServices::issue_refresh_token() {
  std::lock_guard lock(mu_);
  auto t = next("ms-refresh");
  ms_refresh_.insert(t);
  return t;
}
void FakeAuthServices::add_auth_code(std::string code) {
  std::lock_guard lock(mu_);
  auth_codes_.insert(std::move(code));
}
void FakeAuthServices::set_reply(std::string_view path, FakeResponse reply) {
  std::lock_guard lock(mu_);
  fixed_[std::string(path)] = std::move(reply);
}
void FakeAuthServices::clear_reply(std::string_view path) {
  std::lock_guard lock(mu_);
  fixed_.erase(std::string(path));
}
std::vector<FakeRequest> FakeAuthServices::requests_to(std::string_view path) const {
  std::vector<FakeRequest> out;
  for (auto& r : server_.log())
    if (r.path == path) out.push_back(std::move(r));
  return out;
}
std::string FakeAuthServices::last_ms_access_token() const {
  std::lock_guard lock(mu_);
  return last_ms_access_;
}
std::string FakeAuthServices::last_ms_refresh_token() const {
  std::lock_guard lock(mu_);
  return last_ms_refresh_;
}
std::string FakeAuthServices::last_mc_access_token() const {
  std::lock_guard lock(mu_);
  return last_mc_access_;
}
std::string FakeAuthServices::last_device_code() const {
  std::lock_guard lock(mu_);
  return last_device_code_;
}

std::string FakeAuthServices::next(std::string_view prefix) {
  return fmt::format("{}-{}-{}", prefix, tag_, ++counter_);
}

FakeResponse FakeAuthServices::device_code(const FakeRequest& req) {
  auto fields = form_fields(req.body);
  if (field(fields, "client_id") != "00000000402b5328") return oauth_error("invalid_client");
  auto code = next("device");
  device_codes_[code] = pending_polls_;
  last_device_code_ = code;
  auto user_code = fmt::format("QRN{}", counter_);
  Json j = Json::object();
  j["user_code"] = user_code;
  j["device_code"] = code;
  j["verification_uri"] = "https://www.microsoft.com/link";
  j["expires_in"] = 900;
  j["interval"] = 5;
  j["message"] = fmt::format(
      "To sign in, use a web browser to open the page https://www.microsoft.com/link and enter the code {} to "
      "authenticate.",
      user_code);
  return json_reply(200, j);
}

FakeResponse FakeAuthServices::issue_ms_tokens() {
  last_ms_access_ = next("ms-access");
  last_ms_refresh_ = next("ms-refresh");
  ms_access_.insert(last_ms_access_);
  ms_refresh_.insert(last_ms_refresh_);
  Json j = Json::object();
  j["token_type"] = "bearer";
  j["expires_in"] = 86400;
  j["scope"] = "service::user.auth.xboxlive.com::MBI_SSL";
  j["access_token"] = last_ms_access_;
  j["refresh_token"] = last_ms_refresh_;
  j["user_id"] = tag_;
  return json_reply(200, j);
}

FakeResponse FakeAuthServices::token(const FakeRequest& req) {
  auto fields = form_fields(req.body);
  if (field(fields, "client_id") != "00000000402b5328") return oauth_error("invalid_client");
  auto grant = field(fields, "grant_type").value_or("");
  if (grant == "urn:ietf:params:oauth:grant-type:device_code") {
    auto code = field(fields, "device_code").value_or("");
    auto it = device_codes_.find(code);
    if (it == device_codes_.end()) return oauth_error("expired_token");
    if (it->second > 0) {
      --it->second;
      return oauth_error("authorization_pending");
    }
    device_codes_.erase(it);  // redeemed once only
    return issue_ms_tokens();
  }
  if (grant == "refresh_token") {
    auto token = field(fields, "refresh_token").value_or("");
    if (!ms_refresh_.erase(token)) return oauth_error("invalid_grant");
    return issue_ms_tokens();
  }
  if (grant == "authorization_code") {
    if (!auth_codes_.erase(field(fields, "code").value_or(""))) return oauth_error("invalid_grant");
    return issue_ms_tokens();
  }
  return oauth_error("unsupported_grant_type");
}

FakeResponse FakeAuthServices::user_auth(const FakeRequest& req) {
  auto body = parse_json(req.body);
  if (!body || !body->contains("Properties") || !(*body)["Properties"].contains("RpsTicket") ||
      !ms_access_.contains((*body)["Properties"]["RpsTicket"].get<std::string>()))
    return empty_reply(400);
  auto token = next("xbl-user");
  user_tokens_.insert(token);
  Json xui = Json::array();
  xui.push_back(Json::object({{"uhs", user_hash_}}));
  Json j = Json::object();
  j["IssueInstant"] = "2026-01-01T00:00:00.0000000Z";
  j["NotAfter"] = "2026-01-15T00:00:00.0000000Z";
  j["Token"] = token;
  j["DisplayClaims"] = Json::object({{"xui", xui}});
  return json_reply(200, j);
}

FakeResponse FakeAuthServices::xsts(const FakeRequest& req) {
  auto body = parse_json(req.body);
  if (!body || !body->contains("Properties") || !(*body)["Properties"].contains("UserTokens") ||
      (*body)["Properties"]["UserTokens"].size() != 1 ||
      !user_tokens_.contains((*body)["Properties"]["UserTokens"][0].get<std::string>()))
    return empty_reply(400);
  auto token = next("xsts");
  xsts_tokens_.insert(token);
  Json xui = Json::array();
  xui.push_back(Json::object({{"uhs", user_hash_}}));
  Json j = Json::object();
  j["IssueInstant"] = "2026-01-01T00:00:00.0000000Z";
  j["NotAfter"] = "2026-01-02T00:00:00.0000000Z";
  j["Token"] = token;
  j["DisplayClaims"] = Json::object({{"xui", xui}});
  return json_reply(200, j);
}

FakeResponse FakeAuthServices::login(const FakeRequest& req) {
  auto body = parse_json(req.body);
  if (!body || !body->contains("identityToken")) return empty_reply(400);
  auto identity = (*body)["identityToken"].get<std::string>();
  std::string prefix = "XBL3.0 x=" + user_hash_ + ";";
  if (!identity.starts_with(prefix) || !xsts_tokens_.contains(identity.substr(prefix.size()))) return empty_reply(401);
  last_mc_access_ = next("mc-access");
  mc_tokens_.insert(last_mc_access_);
  Json j = Json::object();
  j["username"] = tag_;
  j["roles"] = Json::array();
  j["access_token"] = last_mc_access_;
  j["token_type"] = "Bearer";
  j["expires_in"] = mc_lifetime_;
  return json_reply(200, j);
}

FakeResponse FakeAuthServices::profile(const FakeRequest& req) {
  auto auth = req.header("authorization").value_or("");
  if (!auth.starts_with("Bearer ") || !mc_tokens_.contains(auth.substr(7))) return empty_reply(401);
  if (!owns_game_) {
    Json j = Json::object();
    j["path"] = "/minecraft/profile";
    j["error"] = "NOT_FOUND";
    return json_reply(404, j);
  }
  Json j = Json::object();
  j["id"] = player_id_;
  j["name"] = player_name_;
  j["skins"] = Json::array();
  j["capes"] = Json::array();
  return json_reply(200, j);
}

}  // namespace quarn::testing
