#pragma once
// The launcher's side of the Microsoft account OAuth exchange: a device code for signing in on
// another device, and the token endpoint's three grants (device code, authorization code,
// refresh token). Stateless; every operation is one request on a sign-in client.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn::ms {

// The device authorization answer, passed to the caller whole.
struct DeviceCode {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::int64_t expires_in = 0;
  std::int64_t interval = 0;
  std::string message;
};

// A successful token answer.
struct MsTokenResponse {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
};

// The token endpoint's error answer.
struct MsErrorResponse {
  std::string error;
  std::optional<std::string> error_description;
};

JsonResult<DeviceCode> read_device_code(const Json& value);
JsonResult<MsTokenResponse> read_ms_token_response(const Json& value);
JsonResult<MsErrorResponse> read_ms_error_response(const Json& value);

// Keys in the order device_code, user_code, verification_uri, expires_in, interval, message.
Json device_code_to_json(const DeviceCode& code);

// A new client for one sign-in, poll or refresh: the shared client's service overrides and
// trusted roots, the sign-in user agent. Http when the client cannot be set up.
Result<std::shared_ptr<HttpClient>> ms_http_client(const HttpClientConfig& base);

// Asks for a device code on a client of its own.
Task<Result<DeviceCode>> request_device_code(HttpClientConfig base);

// One redemption attempt of a device code: the tokens, or none while the user has not finished.
// "auth declined", "auth expired", Auth with the OAuth error code or "unexpected <status>: <body>",
// Json for a 2xx answer that is no token answer, Http for transport failures.
Task<Result<std::optional<MsTokenResponse>>> poll_device_token(HttpClient& client, std::string device_code);

// Redeems the code of the desktop redirect.
Task<Result<MsTokenResponse>> exchange_auth_code(HttpClient& client, std::string code);

// Redeems a stored refresh token for a new token pair.
Task<Result<MsTokenResponse>> refresh_ms_token(HttpClient& client, std::string refresh_token);

}  // namespace quarn::ms
