#include "skin/skin.hpp"

#include <fmt/format.h>

#include "auth/ms/answer.hpp"
#include "auth/ms/endpoints.hpp"
#include "auth/ms/refresh.hpp"
#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "core/uuid.hpp"

namespace quarn {

namespace {

struct SessionProperty {
  std::string name;
  std::string value;
};

JsonResult<SessionProperty> read_property(const Json& v) {
  SessionProperty p;
  RecordReader r(v, "SessionProperty");
  r.required("name", p.name, as_string()).required("value", p.value, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return p;
}

JsonResult<std::vector<SessionProperty>> read_profile(const Json& v) {
  std::vector<SessionProperty> properties;
  RecordReader r(v, "SessionProfile");
  r.required("properties", properties, json_list<SessionProperty>(read_property));
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return properties;
}

struct SkinTexture {
  std::string url;
  std::optional<std::string> model;
};

JsonResult<std::optional<std::string>> read_meta_model(const Json& v) {
  std::optional<std::string> model;
  RecordReader r(v, "SkinMeta");
  r.optional("model", model, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return model;
}

JsonResult<SkinTexture> read_skin_texture(const Json& v) {
  SkinTexture t;
  std::optional<std::optional<std::string>> meta;
  RecordReader r(v, "SkinTexture");
  r.required("url", t.url, as_string())
      .optional("metadata", meta, Converter<std::optional<std::string>>(read_meta_model));
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  if (meta) t.model = *meta;
  return t;
}

JsonResult<std::optional<SkinTexture>> read_textures(const Json& v) {
  std::optional<SkinTexture> skin;
  RecordReader r(v, "Textures");
  r.optional("SKIN", skin, Converter<SkinTexture>(read_skin_texture));
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return skin;
}

JsonResult<std::optional<SkinTexture>> read_textures_payload(const Json& v) {
  std::optional<SkinTexture> skin;
  RecordReader r(v, "TexturesPayload");
  r.required("textures", skin, Converter<std::optional<SkinTexture>>(read_textures));
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return skin;
}

std::string services_url(std::string_view path) {
  return std::string(ms::kMinecraftServicesOrigin) + std::string(path);
}

std::string failure_text(std::string_view what, const HttpResponse& response) {
  return fmt::format("{} fehlgeschlagen ({}): {}", what, ms::http_status_text(response.status),
                     lossy_utf8(response.body));
}

HttpRequest bearer_request(std::string method, std::string url, const Account& account) {
  HttpRequest req;
  req.method = std::move(method);
  req.url = std::move(url);
  req.headers.push_back({"authorization", "Bearer " + account.mc_access_token});
  return req;
}

}  // namespace

namespace {

AppError with_cause(AppError e, Cause cause) {
  e.cause = cause;
  return e;
}

// The service's refusal keeps its text for the log and the reply; the page words it by its status
// (401: the sign-in has to be renewed).
AppError refused_by_service(std::string text, const HttpResponse& answer) {
  return service_failure_at(Cause::HttpStatus, answer.asked_url, AppError::other(std::move(text)),
                            static_cast<int>(answer.status));
}

}  // namespace

Result<std::string> profile_path_id(std::string_view uuid) {
  std::string id;
  for (char c : uuid)
    if (c != '-') id += c;
  bool hex = id.size() == 32 && id.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!hex) return fail(AppError::other(Cause::BadArgument, fmt::format("invalid player uuid: {}", uuid)));
  return id;
}

Result<std::optional<SkinInfo>> skin_from_session_profile(std::string_view body) {
  auto doc = parse_json(body);
  if (!doc) return fail(AppError::http("error decoding response body"));
  auto properties = read_profile(*doc);
  if (!properties) return fail(AppError::http("error decoding response body"));

  const SessionProperty* textures = nullptr;
  for (const auto& p : *properties)
    if (p.name == "textures") {
      textures = &p;
      break;
    }
  if (!textures) return std::optional<SkinInfo>();

  auto decoded = decode_base64_strict(textures->value);
  // Each of these is the session server's answer that does not read, not the launcher's data.
  if (!decoded) return fail(AppError::other(Cause::AnswerUnreadable, "textures base64: " + decoded.error()));
  auto payload = parse_json(*decoded);
  if (!payload) return fail(with_cause(AppError::json(payload.error()), Cause::AnswerUnreadable));
  auto skin = read_textures_payload(*payload);
  if (!skin) return fail(with_cause(AppError::json(skin.error()), Cause::AnswerUnreadable));
  if (!*skin) return std::optional<SkinInfo>();

  const auto& texture = **skin;
  std::string variant = texture.model && *texture.model == "slim" ? "slim" : "classic";
  return std::optional<SkinInfo>(SkinInfo{texture.url, variant});
}

std::string skin_upload_form(std::string_view boundary, std::string_view variant, std::string_view png) {
  std::string body;
  body += fmt::format("--{}\r\n", boundary);
  body += "Content-Disposition: form-data; name=\"variant\"\r\n\r\n";
  body += variant;
  body += fmt::format("\r\n--{}\r\n", boundary);
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n";
  body += "Content-Type: image/png\r\n\r\n";
  body += png;
  body += fmt::format("\r\n--{}--\r\n", boundary);
  return body;
}

Task<Result<std::optional<SkinInfo>>> fetch_current_skin(HttpClient& http, std::string uuid) {
  auto id = profile_path_id(uuid);
  if (!id) co_return fail(id.error());
  auto answer = co_await http.get(std::string(kSessionServerOrigin) + std::string(kSessionProfilePath) + *id);
  if (!answer) co_return fail(answer.error());
  if (answer->status < 200 || answer->status > 299) co_return std::optional<SkinInfo>();
  auto skin = skin_from_session_profile(answer->body);
  // A profile that does not read is the session server's answer: the failure names that service.
  if (!skin) co_return fail(unreadable_answer_at(answer->asked_url, skin.error()));
  co_return skin;
}

Task<Status> upload_skin(HttpClient& http, Account account, std::string variant, std::string png_base64) {
  auto png = decode_base64_strict(png_base64);
  if (!png) co_return fail(AppError::other(Cause::BadArgument, "bad base64: " + png.error()));

  std::string boundary = "quarn-" + random_hex(16);
  auto req = bearer_request("POST", services_url(kSkinsPath), account);
  req.headers.push_back({"content-type", "multipart/form-data; boundary=" + boundary});
  req.body = skin_upload_form(boundary, variant, *png);
  auto answer = co_await http.send(std::move(req));
  if (!answer) co_return fail(answer.error());
  if (answer->status < 200 || answer->status > 299)
    co_return fail(refused_by_service(failure_text("Skin-Upload", *answer), *answer));
  co_return Status{};
}

Task<Status> reset_skin(HttpClient& http, Account account) {
  auto request = bearer_request("DELETE", services_url(kActiveSkinPath), account);
  auto answer = co_await http.send(std::move(request));
  if (!answer) co_return fail(answer.error());
  if (answer->status < 200 || answer->status > 299)
    co_return fail(refused_by_service(failure_text("Skin-Reset", *answer), *answer));
  co_return Status{};
}

namespace {

// The stored account, renewed when its token has expired; the accounts lock is held only for that.
Task<Result<Account>> fresh_account(HttpClient& http, const std::filesystem::path& root, Locked<AccountStore>& accounts,
                                    std::string uuid) {
  auto held = co_await accounts.lock();
  co_return co_await refresh_account(root, *held, std::move(uuid), http.config());
}

}  // namespace

Task<Status> upload_skin_for(HttpClient& http, const std::filesystem::path& root, Locked<AccountStore>& accounts,
                             std::string uuid, std::string variant, std::string png_base64) {
  auto account = co_await fresh_account(http, root, accounts, std::move(uuid));
  if (!account) co_return fail(account.error());
  co_return co_await upload_skin(http, std::move(*account), std::move(variant), std::move(png_base64));
}

Task<Status> reset_skin_for(HttpClient& http, const std::filesystem::path& root, Locked<AccountStore>& accounts,
                            std::string uuid) {
  auto account = co_await fresh_account(http, root, accounts, std::move(uuid));
  if (!account) co_return fail(account.error());
  co_return co_await reset_skin(http, std::move(*account));
}

}  // namespace quarn
