#include <libsecret/secret.h>

#include "platform/credentials.hpp"

namespace quarn::platform {

namespace {

// The schema name is not matched on lookup, so the items can also be found by their two
// attributes alone (secret-tool, other tools).
const SecretSchema* schema() {
  static const SecretSchema s = {"org.quarnlauncher.Credential",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  AppError to_app_error() const {
    return AppError::keyring(error && error->message ? error->message : "the credential store failed");
  }
};

}  // namespace

Result<std::optional<std::string>> read_credential(std::string_view service, std::string_view name) {
  std::string svc(service), acct(name);
  ErrorHolder err;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &err.error, "service", svc.c_str(), "account",
                                              acct.c_str(), nullptr);
  if (err.error) {
    if (secret) secret_password_free(secret);
    return fail(err.to_app_error());
  }
  if (!secret) return std::optional<std::string>{};
  std::string out(secret);
  secret_password_free(secret);  // wipes the copy libsecret held
  return std::optional<std::string>(std::move(out));
}

Status write_credential(std::string_view service, std::string_view name, std::string_view secret) {
  if (secret.find('\0') != std::string_view::npos)
    return fail(AppError::keyring("a secret must not contain a NUL byte"));
  std::string svc(service), acct(name), value(secret);
  std::string label = svc + " " + acct;
  ErrorHolder err;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                           &err.error, "service", svc.c_str(), "account", acct.c_str(), nullptr);
  if (!ok || err.error) return fail(err.to_app_error());
  return {};
}

Status delete_credential(std::string_view service, std::string_view name) {
  std::string svc(service), acct(name);
  ErrorHolder err;
  secret_password_clear_sync(schema(), nullptr, &err.error, "service", svc.c_str(), "account", acct.c_str(), nullptr);
  if (err.error) return fail(err.to_app_error());
  return {};
}

}  // namespace quarn::platform
