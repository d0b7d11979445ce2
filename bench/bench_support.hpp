#pragma once
// Shared by the download and install benchmarks: a loopback server in a child process of its
// own, and the `curl --parallel` run they compare against.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/process.hpp"
#include "support/fake_server.hpp"

namespace quarn::bench {

// The server runs in a child process, so that its threads compete neither with the code under
// test nor with curl. Construct it first in main, before any thread exists (it forks).
class ChildServer {
 public:
  explicit ChildServer(const std::function<void(quarn::testing::FakeServer&)>& publish) {
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return;
    child_ = fork();
    if (child_ < 0) return;
    if (child_ == 0) {
      close(ready[0]);
      close(hold[1]);
      {
        quarn::testing::FakeServer server;
        publish(server);
        int port = server.port();
        if (write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
        // Serve until the parent's end of the pipe closes.
        char byte;
        while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
      }
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    hold_ = hold[1];
    if (read(ready[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(ready[0]);
  }
  ~ChildServer() {
    if (hold_ >= 0) close(hold_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  // 0 when the server could not be started.
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t child_ = -1;
  int hold_ = -1;
  int port_ = 0;
};

// Runs curl on a config file of url/output pairs; the failure text, or nothing.
inline std::optional<std::string> curl_parallel(const std::filesystem::path& config, int in_flight) {
  ProcessOptions curl;
  curl.program = "curl";
  curl.search_path = true;
  curl.args = {"--parallel",    "--parallel-max", std::to_string(in_flight),
               "--create-dirs", "--fail",         "--silent",
               "--show-error",  "--config",       config.string()};
  curl.capture_stderr = true;
  auto r = run_process(curl, std::chrono::minutes(5));
  if (!r) return display_app_error(r.error());
  if (r->status.code != 0) return "curl failed: " + r->err;
  return std::nullopt;
}

// An empty folder at `dir`, whatever was there.
inline std::filesystem::path fresh_dir(const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace quarn::bench
