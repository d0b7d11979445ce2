#pragma once
// The real credential store in tests: queried as a user would, through secret-tool, made
// unreachable for one test by running it again in a child whose session bus leads nowhere, and
// locked and unlocked through the Secret Service in a child with a keyring of its own.

#include <gio/gio.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace quarn::test {

// What `secret-tool lookup service QuarnLauncher account <uuid>:<key>` prints, or none when it
// finds nothing.
inline std::optional<std::string> keyring_lookup(const std::string& uuid, const std::string& key) {
  std::string cmd = "secret-tool lookup service QuarnLauncher account '" + uuid + ":" + key + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  while (auto n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int rc = pclose(p);
  if (rc != 0) return std::nullopt;
  return out;
}

// True inside the child that runs without a credential store.
inline bool keyring_unreachable_run() { return std::getenv("QUARN_TEST_NO_KEYRING") != nullptr; }

// Runs the current test again in a child process whose D-Bus session address leads nowhere and
// returns its exit status (0: the test passed there).
inline int rerun_current_test_without_keyring() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0) env_text.emplace_back(*e);
  env_text.emplace_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quarn-test-no-bus");
  env_text.emplace_back("QUARN_TEST_NO_KEYRING=1");
  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::vector<char*> argv{self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True inside the child that runs with a D-Bus session and a keyring of its own.
inline bool own_keyring_run() { return std::getenv("QUARN_TEST_OWN_KEYRING") != nullptr; }

// Runs the current test again in a child inside a D-Bus session and a gnome-keyring of its own
// (scripts/keyring-session.sh), so that it can lock that keyring while the tests beside it go on
// with theirs. Returns the child's exit status (0: the test passed there).
inline int rerun_current_test_in_own_keyring() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  char exe[PATH_MAX] = {};
  auto n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return -1;
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.emplace_back("QUARN_TEST_OWN_KEYRING=1");
  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bash = "/bin/bash";
  std::string script = std::string(QUARN_SOURCE_DIR) + "/scripts/keyring-session.sh";
  std::vector<char*> argv{bash.data(), script.data(), exe, filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, bash.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace keyring_detail {

inline GVariant* secrets_call(GDBusConnection* bus, const char* interface, const char* method, GVariant* args,
                              const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method, args,
                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (error) {
    ADD_FAILURE() << method << ": " << error->message;
    g_error_free(error);
  }
  return reply;
}

inline std::string default_collection(GDBusConnection* bus) {
  GVariant* alias =
      secrets_call(bus, "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), "(o)");
  if (!alias) return {};
  const gchar* path = nullptr;
  g_variant_get(alias, "(&o)", &path);
  std::string out = path;
  g_variant_unref(alias);
  return out;
}

}  // namespace keyring_detail

// Locks the default keyring through the Secret Service, as a screen lock or the user would; the
// service needs no prompt for that. Only in a test's own keyring (own_keyring_run).
inline bool keyring_lock() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  auto collection = keyring_detail::default_collection(bus);
  GVariantBuilder paths;
  g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
  g_variant_builder_add(&paths, "o", collection.c_str());
  GVariant* locked = collection.empty() ? nullptr
                                        : keyring_detail::secrets_call(bus, "org.freedesktop.Secret.Service", "Lock",
                                                                       g_variant_new("(ao)", &paths), "(aoo)");
  if (collection.empty()) g_variant_builder_clear(&paths);
  if (locked) g_variant_unref(locked);
  g_object_unref(bus);
  return locked != nullptr;
}

// Unlocks it again with its password (empty in the tests' keyring) through gnome-keyring's own
// interface, as a login does; the Secret Service's Unlock would prompt.
inline bool keyring_unlock() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  auto collection = keyring_detail::default_collection(bus);
  bool ok = false;
  GVariant* opened = keyring_detail::secrets_call(bus, "org.freedesktop.Secret.Service", "OpenSession",
                                                  g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  if (opened && !collection.empty()) {
    const gchar* session = nullptr;
    g_variant_get(opened, "(v&o)", nullptr, &session);
    // keyring-session.sh unlocks it with a line break read from its standard input.
    static const char kPassword[] = "\n";
    GVariant* parameters = g_variant_new_array(G_VARIANT_TYPE_BYTE, nullptr, 0);
    GVariant* password = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, 1, 1);
    GVariant* unlocked = keyring_detail::secrets_call(
        bus, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o(o@ay@ays))", collection.c_str(), session, parameters, password, "text/plain"), "()");
    ok = unlocked != nullptr;
    if (unlocked) g_variant_unref(unlocked);
  }
  if (opened) g_variant_unref(opened);
  g_object_unref(bus);
  return ok;
}

}  // namespace quarn::test
