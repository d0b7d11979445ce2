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

// Starts Xvfb once for the whole test program and points DISPLAY at it. The server ends with
// the program (it is killed at exit).
inline void ensure_display() {
  static bool started = [] {
    ProcessOptions options;
    options.program = "Xvfb";
    options.search_path = true;
    // -terminate: the server also ends when this program dies without cleaning up (its last
    // client goes away).
    options.args = {"-displayfd", "1", "-screen", "0", "1400x1000x24", "-nolisten", "tcp", "-terminate"};
    options.capture_stdout = true;
    auto xvfb = Process::spawn(options);
    if (!xvfb) {
      ADD_FAILURE() << "Xvfb could not be started: " << display_app_error(xvfb.error());
      return false;
    }
    std::string number;
    while (number.find('\n') == std::string::npos) {
      auto chunk = xvfb->read(Stream::Stdout, 64);
      if (!chunk || chunk->empty()) break;
      number += *chunk;
    }
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
      ADD_FAILURE() << "Xvfb did not report its display";
      return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus that would outlive the test
    static Process server = std::move(*xvfb);
    std::atexit([] { (void)server.kill(); (void)server.wait(); });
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
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
