// The Secret Service's calls made here over D-Bus (with libsecret's encrypted session), not
// through libsecret's convenience calls: those unlock a locked keyring on their own, and an
// unlock (or the creation of a first keyring) is a prompt that waits for the user without end. A
// prompt that nobody can answer, or that the user dismisses, then reads as "no such entry",
// which is not the same as a token that is not there. Here no call ever waits for a prompt: a
// keyring that would need one counts as locked, which is an error, and a prompt the service
// hands back is dismissed at once.

// The calls that take libsecret's session apart (its path, encoding and decoding a secret) are
// in its header for D-Bus level use.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/credentials.hpp"

namespace quarn::platform {

namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kNoPrompt = "/";
// The attribute libsecret adds to the items it stores; kept so that tools see the same items.
constexpr const char* kSchemaName = "org.quarnlauncher.Credential";

struct ErrorHolder {
  GError* error = nullptr;
  ErrorHolder() = default;
  ErrorHolder(const ErrorHolder&) = delete;
  ErrorHolder& operator=(const ErrorHolder&) = delete;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  AppError to_app_error() const {
    if (!error || !error->message) return AppError::keyring("the credential store failed");
    std::string message = error->message;
    if (g_dbus_error_is_remote_error(error)) {
      g_dbus_error_strip_remote_error(error);
      message = error->message;
    }
    return AppError::keyring(message);
  }
};

struct VariantHolder {
  GVariant* value = nullptr;
  explicit VariantHolder(GVariant* v = nullptr) : value(v) {}
  VariantHolder(const VariantHolder&) = delete;
  VariantHolder& operator=(const VariantHolder&) = delete;
  VariantHolder(VariantHolder&& o) noexcept : value(std::exchange(o.value, nullptr)) {}
  ~VariantHolder() {
    if (value) g_variant_unref(value);
  }
};

// Locked is out of reach for now, as a keyring that cannot be reached at all.
AppError locked_error(std::string_view what) {
  AppError e = AppError::keyring("the keyring is locked; unlocking it needs the user, so the entry cannot be " +
                                 std::string(what) + " now");
  e.cause = Cause::KeyringUnreachable;
  return e;
}

// One call on the session bus. The service may be started on demand by the bus; nothing here
// waits longer than the bus's own call time-out.
Result<VariantHolder> call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                           GVariant* parameters, const char* reply_type) {
  ErrorHolder err;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kBusName, path, interface, method, parameters, G_VARIANT_TYPE(reply_type),
                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err.error);
  if (!reply) return fail(err.to_app_error());
  return VariantHolder(reply);
}

// A prompt the service asks for is never shown: the call that needed it counts as refused.
void dismiss(GDBusConnection* bus, const std::string& prompt) {
  if (prompt == kNoPrompt) return;
  ErrorHolder ignored;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kBusName, prompt.c_str(), "org.freedesktop.Secret.Prompt", "Dismiss", nullptr,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &ignored.error);
  if (reply) g_variant_unref(reply);
}

GVariant* search_attributes(std::string_view service, std::string_view name) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&b, "{ss}", "service", std::string(service).c_str());
  g_variant_builder_add(&b, "{ss}", "account", std::string(name).c_str());
  return g_variant_builder_end(&b);
}

GVariant* item_attributes(std::string_view service, std::string_view name) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&b, "{ss}", "service", std::string(service).c_str());
  g_variant_builder_add(&b, "{ss}", "account", std::string(name).c_str());
  g_variant_builder_add(&b, "{ss}", "xdg:schema", kSchemaName);
  return g_variant_builder_end(&b);
}

std::vector<std::string> object_paths(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter it;
  g_variant_iter_init(&it, array);
  const gchar* path = nullptr;
  while (g_variant_iter_next(&it, "&o", &path)) out.emplace_back(path);
  return out;
}

// The Secret Service with libsecret's session, which hands secrets over encrypted; the calls
// themselves are made here on the same connection (a session belongs to the connection that
// opened it), so that none of them waits for a prompt.
class SecretSession {
 public:
  static Result<SecretSession> open() {
    ErrorHolder err;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err.error);
    if (!service) return fail(err.to_app_error());
    SecretSession s(service);
    const gchar* path = secret_service_get_session_dbus_path(service);
    if (!path) return fail(AppError::keyring("no session with the credential store could be opened"));
    s.path_ = path;
    return s;
  }

  SecretSession(SecretSession&& o) noexcept : service_(std::exchange(o.service_, nullptr)), path_(std::move(o.path_)) {}
  SecretSession(const SecretSession&) = delete;
  SecretSession& operator=(const SecretSession&) = delete;
  ~SecretSession() {
    if (service_) g_object_unref(service_);
  }

  SecretService* service() const { return service_; }
  GDBusConnection* bus() const { return g_dbus_proxy_get_connection(G_DBUS_PROXY(service_)); }
  const std::string& path() const { return path_; }

  struct Found {
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
  };

  Result<Found> search(std::string_view service, std::string_view name) const {
    auto found = call(bus(), kServicePath, kServiceInterface, "SearchItems",
                      g_variant_new("(@a{ss})", search_attributes(service, name)), "(aoao)");
    if (!found) return fail(found.error());
    VariantHolder unlocked(g_variant_get_child_value(found->value, 0));
    VariantHolder locked(g_variant_get_child_value(found->value, 1));
    return Found{object_paths(unlocked.value), object_paths(locked.value)};
  }

 private:
  explicit SecretSession(SecretService* service) : service_(service) {}
  SecretService* service_ = nullptr;
  std::string path_;
};

}  // namespace

Result<std::optional<std::string>> read_credential(std::string_view service, std::string_view name) {
  auto session = SecretSession::open();
  if (!session) return fail(session.error());
  auto found = session->search(service, name);
  if (!found) return fail(found.error());
  if (found->unlocked.empty()) {
    // An entry the keyring keeps locked is there but unknown: it is no missing entry.
    if (!found->locked.empty()) return fail(locked_error("read"));
    return std::optional<std::string>{};
  }

  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("ao"));
  for (const auto& p : found->unlocked) g_variant_builder_add(&items, "o", p.c_str());
  auto secrets =
      call(session->bus(), kServicePath, kServiceInterface, "GetSecrets",
           g_variant_new("(@aoo)", g_variant_builder_end(&items), session->path().c_str()), "(a{o(oayays)})");
  if (!secrets) return fail(secrets.error());
  VariantHolder map(g_variant_get_child_value(secrets->value, 0));
  for (const auto& p : found->unlocked) {
    VariantHolder secret(g_variant_lookup_value(map.value, p.c_str(), G_VARIANT_TYPE("(oayays)")));
    if (!secret.value) continue;
    SecretValue* value = secret_service_decode_dbus_secret(session->service(), secret.value);
    if (!value) return fail(AppError::keyring("the credential store sent a secret that could not be read"));
    gsize size = 0;
    const gchar* data = secret_value_get(value, &size);
    std::string out(data ? data : "", data ? size : 0);
    secret_value_unref(value);
    return std::optional<std::string>(std::move(out));
  }
  // Found, but locked again before its secret was asked for.
  return fail(locked_error("read"));
}

Status write_credential(std::string_view service, std::string_view name, std::string_view secret) {
  if (secret.find('\0') != std::string_view::npos)
    return fail(AppError::keyring("a secret must not contain a NUL byte"));
  auto session = SecretSession::open();
  if (!session) return fail(session.error());
  GDBusConnection* bus = session->bus();

  auto alias = call(bus, kServicePath, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
  if (!alias) return fail(alias.error());
  const gchar* collection = nullptr;
  g_variant_get(alias->value, "(&o)", &collection);
  const std::string collection_path = collection;
  // Making a first keyring asks the user for its password.
  if (collection_path == kNoPrompt) {
    AppError e = AppError::keyring("there is no default keyring yet; creating one needs the user");
    e.cause = Cause::KeyringUnreachable;
    return fail(e);
  }

  auto locked = call(bus, collection_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)");
  if (!locked) return fail(locked.error());
  VariantHolder flag;
  g_variant_get(locked->value, "(v)", &flag.value);
  if (!g_variant_is_of_type(flag.value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(flag.value))
    return fail(locked_error("written"));

  const std::string label = std::string(service) + " " + std::string(name);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string(label.c_str()));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes", item_attributes(service, name));
  SecretValue* plain = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GVariant* value = secret_service_encode_dbus_secret(session->service(), plain);
  secret_value_unref(plain);
  if (!value) return fail(AppError::keyring("the secret could not be prepared for the credential store"));
  g_variant_ref_sink(value);
  GVariant* arguments = g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&properties), value, TRUE);
  g_variant_unref(value);
  auto created =
      call(bus, collection_path.c_str(), "org.freedesktop.Secret.Collection", "CreateItem", arguments, "(oo)");
  if (!created) return fail(created.error());
  const gchar* prompt = nullptr;
  g_variant_get(created->value, "(&o&o)", nullptr, &prompt);
  if (std::string_view(prompt) != kNoPrompt) {
    dismiss(bus, prompt);
    return fail(locked_error("written"));
  }
  return {};
}

Status delete_credential(std::string_view service, std::string_view name) {
  auto session = SecretSession::open();
  if (!session) return fail(session.error());
  auto found = session->search(service, name);
  if (!found) return fail(found.error());
  if (!found->locked.empty()) return fail(locked_error("removed"));
  for (const auto& item : found->unlocked) {
    auto deleted = call(session->bus(), item.c_str(), "org.freedesktop.Secret.Item", "Delete", nullptr, "(o)");
    if (!deleted) return fail(deleted.error());
    const gchar* prompt = nullptr;
    g_variant_get(deleted->value, "(&o)", &prompt);
    if (std::string_view(prompt) != kNoPrompt) {
      dismiss(session->bus(), prompt);
      return fail(locked_error("removed"));
    }
  }
  // Removed means gone: an entry that is still found (another one locked meanwhile) fails.
  auto again = session->search(service, name);
  if (!again) return fail(again.error());
  if (!again->unlocked.empty() || !again->locked.empty())
    return fail(AppError::keyring("the entry is still in the keyring after removing it"));
  return {};
}

}  // namespace quarn::platform
