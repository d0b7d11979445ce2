#pragma once
// The real credential store in tests: queried as a user would, through secret-tool, and made
// unreachable for one test by running it again in a child whose session bus leads nowhere.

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

}  // namespace quarn::test
