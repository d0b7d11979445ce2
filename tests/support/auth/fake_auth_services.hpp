#pragma once
// Loopback stand-ins for the Microsoft sign-in, Xbox Live, XSTS and Minecraft services, on one
// FakeServer. They behave like the real services for one player: device codes that stay pending
// for a chosen number of polls, token pairs that rotate on refresh, each token checked by the
// next service. Any path can be given a fixed answer instead (errors, malformed bodies), and
// the server's faults and request log are at hand, so tests can check form fields, headers and
// JSON bodies byte for byte.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http.hpp"
#include "core/json.hpp"
#include "support/fake_server.hpp"

namespace quarn::testing {

class FakeAuthServices {
 public:
  static constexpr std::string_view kDeviceCodePath = "/consumers/oauth2/v2.0/devicecode";
  static constexpr std::string_view kTokenPath = "/oauth20_token.srf";
  static constexpr std::string_view kUserAuthPath = "/user/authenticate";
  static constexpr std::string_view kXstsPath = "/xsts/authorize";
  static constexpr std::string_view kLoginPath = "/authentication/login_with_xbox";
  static constexpr std::string_view kProfilePath = "/minecraft/profile";

  FakeAuthServices();
  FakeAuthServices(const FakeAuthServices&) = delete;
  FakeAuthServices& operator=(const FakeAuthServices&) = delete;

  FakeServer& server() { return server_; }
  std::string origin() const { return server_.origin(); }

  // launcher-config.json content that points the five real sign-in origins here.
  Json launcher_config() const;
  void write_launcher_config(const std::filesystem::path& data_root) const;
  HttpClientConfig http_config() const;

  // The player that signs in: a fresh random id per instance, so that parallel tests never share
  // credential entries.
  std::string player_id() const;
  std::string player_uuid() const;  // dashed
  std::string player_name() const;
  void set_player(std::string id, std::string name);
  void set_owns_game(bool owns);                  // false: the profile answers 404
  void set_mc_lifetime(std::int64_t expires_in);  // "expires_in" of the Minecraft login
  void set_pending_polls(int polls);              // polls of a new device code that stay pending

  // Issues a refresh token that the token endpoint accepts, as if from an earlier sign-in.
  std::string issue_refresh_token();
  // An authorization code that the code grant accepts.
  void add_auth_code(std::string code);

  // A fixed answer for every request to `path`, in place of the service's own logic.
  void set_reply(std::string_view path, FakeResponse reply);
  void clear_reply(std::string_view path);

  std::vector<FakeRequest> requests() const { return server_.log(); }
  std::vector<FakeRequest> requests_to(std::string_view path) const;
  std::size_t count(std::string_view path) const { return server_.count(path); }
  void clear_requests() { server_.reset_log(); }

  // The tokens most recently handed out (empty before the first).
  std::string last_ms_access_token() const;
  std::string last_ms_refresh_token() const;
  std::string last_mc_access_token() const;
  std::string last_device_code() const;
  std::string user_hash() const { return user_hash_; }

 private:
  FakeResponse device_code(const FakeRequest& req);
  FakeResponse token(const FakeRequest& req);
  FakeResponse user_auth(const FakeRequest& req);
  FakeResponse xsts(const FakeRequest& req);
  FakeResponse login(const FakeRequest& req);
  FakeResponse profile(const FakeRequest& req);
  FakeResponse issue_ms_tokens();
  std::string next(std::string_view prefix);
  void add_route(std::string method, std::string_view path,
                 FakeResponse (FakeAuthServices::*logic)(const FakeRequest&));

  mutable std::mutex mu_;
  std::map<std::string, FakeResponse, std::less<>> fixed_;
  std::string tag_;
  std::uint64_t counter_ = 0;
  std::string player_id_;
  std::string player_name_ = "QuarnTester";
  std::string user_hash_;
  bool owns_game_ = true;
  std::int64_t mc_lifetime_ = 86400;
  int pending_polls_ = 0;
  std::map<std::string, int, std::less<>> device_codes_;  // code → polls still pending
  std::set<std::string, std::less<>> auth_codes_, ms_access_, ms_refresh_, user_tokens_, xsts_tokens_, mc_tokens_;
  std::string last_ms_access_, last_ms_refresh_, last_mc_access_, last_device_code_;

  // Last: its threads call the handlers above, so it stops before they go.
  FakeServer server_;
};

// The five real origins that the sign-in uses.
std::vector<std::string> sign_in_origins();

// Form fields of an application/x-www-form-urlencoded body, decoded, in order.
std::vector<std::pair<std::string, std::string>> form_fields(std::string_view body);

}  // namespace quarn::testing
