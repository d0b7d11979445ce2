#include "auth/ms/ms_token.hpp"

#include <fmt/format.h>

#include "auth/ms/answer.hpp"
#include "auth/ms/endpoints.hpp"
#include "core/utf8.hpp"

namespace quarn::ms {

namespace {

HttpRequest form_post(std::string url, std::string body) {
  HttpRequest req;
  req.method = "POST";
  req.url = std::move(url);
  req.headers.push_back({"content-type", "application/x-www-form-urlencoded"});
  req.body = std::move(body);
  req.timeout = kSignInRequestTimeout;
  return req;
}

std::string token_url() { return std::string(kAccountOrigin) + std::string(kTokenPath); }

// The form bodies, built outside the coroutines (g++ 12 cannot keep an initializer list in a
// coroutine frame).
std::string device_code_body() { return form_body({{"client_id", kClientId}, {"scope", kScope}}); }

std::string poll_body(std::string_view device_code) {
  return form_body({{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                    {"client_id", kClientId},
                    {"device_code", device_code}});
}

std::string code_grant_body(std::string_view code) {
  return form_body({{"client_id", kClientId},
                    {"scope", kScope},
                    {"code", code},
                    {"redirect_uri", kDesktopRedirectUri},
                    {"grant_type", "authorization_code"}});
}

std::string refresh_grant_body(std::string_view refresh_token) {
  return form_body(
      {{"grant_type", "refresh_token"}, {"client_id", kClientId}, {"scope", kScope}, {"refresh_token", refresh_token}});
}

// Send, refuse 400–599 without reading the body, decode the rest as a token answer.
Task<Result<MsTokenResponse>> redeem(HttpClient& client, std::string body) {
  auto sent = co_await client.send(form_post(token_url(), std::move(body)));
  if (!sent) co_return fail(sent.error());
  auto checked = check_status(std::move(*sent));
  if (!checked) co_return fail(checked.error());
  co_return decode_body<MsTokenResponse>(*checked, read_ms_token_response);
}

}  // namespace

JsonResult<DeviceCode> read_device_code(const Json& value) {
  DeviceCode c;
  RecordReader r(value, "DeviceCode");
  r.required("device_code", c.device_code, as_string())
      .required("user_code", c.user_code, as_string())
      .required("verification_uri", c.verification_uri, as_string())
      .required("expires_in", c.expires_in, as_i64())
      .required("interval", c.interval, as_i64())
      .required("message", c.message, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return c;
}

JsonResult<MsTokenResponse> read_ms_token_response(const Json& value) {
  MsTokenResponse t;
  RecordReader r(value, "MsTokenResponse");
  r.required("access_token", t.access_token, as_string())
      .required("refresh_token", t.refresh_token, as_string())
      .required("expires_in", t.expires_in, as_i64());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return t;
}

JsonResult<MsErrorResponse> read_ms_error_response(const Json& value) {
  MsErrorResponse e;
  RecordReader r(value, "MsErrorResponse");
  r.required("error", e.error, as_string()).optional("error_description", e.error_description, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return e;
}

Json device_code_to_json(const DeviceCode& code) {
  Json j = Json::object();
  j["device_code"] = code.device_code;
  j["user_code"] = code.user_code;
  j["verification_uri"] = code.verification_uri;
  j["expires_in"] = code.expires_in;
  j["interval"] = code.interval;
  j["message"] = code.message;
  return j;
}

Result<std::shared_ptr<HttpClient>> ms_http_client(const HttpClientConfig& base) {
  HttpClientConfig config = base;
  config.user_agent = std::string(kSignInUserAgent);
  auto client = HttpClient::create(std::move(config));
  if (!client) return fail(AppError::http(client.error()));
  return std::move(*client);
}

Task<Result<DeviceCode>> request_device_code(HttpClientConfig base) {
  auto client = ms_http_client(base);
  if (!client) co_return fail(client.error());
  auto sent = co_await (*client)->send(
      form_post(std::string(kIdentityOrigin) + std::string(kDeviceCodePath), device_code_body()));
  if (!sent) co_return fail(sent.error());
  auto checked = check_status(std::move(*sent));
  if (!checked) co_return fail(checked.error());
  co_return decode_body<DeviceCode>(*checked, read_device_code);
}

Task<Result<std::optional<MsTokenResponse>>> poll_device_token(HttpClient& client, std::string device_code) {
  auto sent = co_await client.send(form_post(token_url(), poll_body(device_code)));
  if (!sent) co_return fail(sent.error());
  auto text = lossy_utf8(sent->body);

  if (sent->status >= 200 && sent->status <= 299) {
    auto doc = parse_json(text);
    if (!doc) co_return fail(unreadable_answer_at(sent->asked_url, AppError::json(without_excerpt(doc.error()))));
    auto tokens = read_ms_token_response(*doc);
    if (!tokens) co_return fail(unreadable_answer_at(sent->asked_url, AppError::json(tokens.error())));
    co_return std::optional<MsTokenResponse>(std::move(*tokens));
  }

  // The unfinished sign-in is reported as an OAuth error answer.
  auto doc = parse_json(text);
  auto answer = doc ? read_ms_error_response(*doc) : JsonResult<MsErrorResponse>(std::unexpected(doc.error()));
  if (!answer)
    co_return fail(
        service_failure_at(Cause::HttpStatus, sent->asked_url,
                           AppError::auth(fmt::format("unexpected {}: {}", http_status_text(sent->status), text)),
                           static_cast<int>(sent->status)));
  if (answer->error == "authorization_pending") co_return std::optional<MsTokenResponse>{};
  if (answer->error == "authorization_declined") co_return fail(AppError::auth_declined());
  if (answer->error == "expired_token") co_return fail(AppError::auth_expired());
  co_return fail(AppError::auth(answer->error));
}

Task<Result<MsTokenResponse>> exchange_auth_code(HttpClient& client, std::string code) {
  co_return co_await redeem(client, code_grant_body(code));
}

Task<Result<MsTokenResponse>> refresh_ms_token(HttpClient& client, std::string refresh_token) {
  co_return co_await redeem(client, refresh_grant_body(refresh_token));
}

}  // namespace quarn::ms
