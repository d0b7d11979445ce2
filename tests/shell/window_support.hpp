#pragma once
// For tests that open real windows: a private Xvfb display for the test process, page files made
// from strings, and running the shell with a time limit.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/process.hpp"
#include "shell/shell.hpp"
#include "shell/window_host.hpp"

namespace quarn::test {

// Starts a helper program that ends with the test program however that ends (killed at exit,
// and through setpriv's parent-death signal also when the program is killed or crashes and no
// exit handler runs). Returns the first line the helper writes, without its line end; an empty
// line, after a failure is recorded, when it could not start or wrote none.
inline std::string start_bound_helper(const std::string& program, const std::vector<std::string>& args) {
  static std::vector<Process> helpers;
  // Registered after the vector exists, so it runs before the vector is destroyed.
  static const bool kill_at_exit = (std::atexit([] {
                                      for (auto& helper : helpers) {
                                        (void)helper.kill();
                                        (void)helper.wait();
                                      }
                                    }),
                                    true);
  (void)kill_at_exit;
  ProcessOptions options;
  options.program = "setpriv";
  options.search_path = true;
  options.args = {"--pdeathsig", "KILL", "--", program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.capture_stdout = true;
  auto helper = Process::spawn(options);
  if (!helper) {
    ADD_FAILURE() << program << " could not be started: " << display_app_error(helper.error());
    return "";
  }
  std::string text;
  while (text.find('\n') == std::string::npos) {
    auto chunk = helper->read(Stream::Stdout, 256);
    if (!chunk || chunk->empty()) break;
    text += *chunk;
  }
  helpers.push_back(std::move(*helper));
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) ADD_FAILURE() << program << " did not report where it listens";
  return text;
}

// Starts Xvfb once for the whole test program and points DISPLAY at it; without a session bus
// (a plain ctest run) it starts a private one too, since GTK would otherwise start bus daemons of
// its own that outlive the test.
inline void ensure_display() {
  static bool started = [] {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) {
      std::string address = start_bound_helper("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
      if (address.empty()) return false;
      setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    // -terminate: the server also ends when its last client goes away.
    std::string number = start_bound_helper(
        "Xvfb", {"-displayfd", "1", "-screen", "0", "1400x1000x24", "-nolisten", "tcp", "-terminate"});
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus that would outlive the test
    return true;
  }();
  ASSERT_TRUE(started);
}

inline std::vector<unsigned char> gzip_bytes(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&zs, data.size()) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Page files built from (path, content) pairs; keeps the bytes the table points to.
class TestPages {
 public:
  explicit TestPages(const std::map<std::string, std::string>& pages) {
    for (const auto& [path, content] : pages) {
      paths_.push_back(path);
      stored_.push_back(gzip_bytes(content));
      sizes_.push_back(content.size());
    }
    for (std::size_t i = 0; i < paths_.size(); ++i)
      files_.push_back(shell::EmbeddedFile{paths_[i], stored_[i], sizes_[i]});
  }
  std::span<const shell::EmbeddedFile> files() const { return files_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<unsigned char>> stored_;
  std::vector<std::size_t> sizes_;
  std::vector<shell::EmbeddedFile> files_;
};

// The launcher's context with other page files.
inline shell::AppContext context_with(const TestPages& pages) {
  auto context = shell::build_app_context();
  context.page_files = pages.files();
  return context;
}

// Runs the shell until the page (or the test) closes the main window. A window that is still
// open after the limit fails the test and ends the program, so a stuck page cannot hang the run.
inline void run_shell_with_limit(shell::Builder& builder, shell::AppContext context,
                                 std::chrono::seconds limit = std::chrono::seconds(90)) {
  ensure_display();
  if (::testing::Test::HasFatalFailure()) return;
  std::atomic<bool> done{false};
  std::thread watchdog([&done, limit] {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done) {
      std::fprintf(stderr, "the window test did not finish in time\n");
      std::_Exit(3);
    }
  });
  auto ran = builder.run(std::move(context));
  done = true;
  watchdog.join();
  ASSERT_TRUE(ran) << ran.error();
}

}  // namespace quarn::test
