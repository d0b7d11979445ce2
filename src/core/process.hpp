#pragma once
// Child processes started from an argument vector, never through a shell. Only the standard
// streams cross into the child: stdin is empty, stdout/stderr are pipes or empty, every other
// descriptor stays with the launcher.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace quarn {

struct ProcessOptions {
  // An absolute path, or a bare name looked up on PATH when `search_path` is set.
  std::filesystem::path program;
  std::vector<std::string> args;  // argv[1..]
  std::optional<std::filesystem::path> cwd;
  bool search_path = false;
  bool capture_stdout = false;
  bool capture_stderr = false;
  // Variables set (or replaced) in the child's environment; the rest is inherited.
  std::map<std::string, std::string> env;
};

struct ExitStatus {
  std::optional<int> code;  // set when the process exited normally
  int signal = 0;           // set when a signal ended it
};

// Which end of a captured stream to read.
enum class Stream { Stdout, Stderr };

struct ProcessOutput;

class Process {
 public:
  static Result<Process> spawn(const ProcessOptions& options);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Closes the pipes; a child still running is left alone (wait or kill first).
  ~Process();

  int pid() const { return pid_; }

  // Blocking read of at most `max` bytes; an empty string means the stream has ended.
  Result<std::string> read(Stream which, std::size_t max = 65536);
  // Closes our end of a stream (the child then gets EPIPE on write).
  void close_stream(Stream which);

  // Blocks until the child ends and reaps it. Repeated calls return the first result.
  Result<ExitStatus> wait();
  // Blocks until the child has ended without reaping it, so its pid stays reserved (a kill sent
  // meanwhile cannot reach another process).
  Status wait_exited();
  // Reaps the child if it has ended; nothing when it still runs.
  Result<std::optional<ExitStatus>> try_wait();
  // Ends the child at once (SIGKILL / TerminateProcess). No error when it has already ended.
  Status kill();

 private:
  friend Result<ProcessOutput> run_process(ProcessOptions options, std::chrono::milliseconds limit,
                                           std::size_t max_output);
  Process() = default;
  // Platform handles: descriptors on Linux, HANDLE values on Windows (-1 when absent).
  int pid_ = -1;
  std::intptr_t process_ = -1;  // Windows only
  std::intptr_t out_fd_ = -1;
  std::intptr_t err_fd_ = -1;
  std::optional<ExitStatus> status_;
};

struct ProcessOutput {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;        // the child was killed at the time limit
  bool too_much_output = false;  // a stream passed `max_output`: the child was killed there
};

// Runs a program to its end with a time limit, collecting both streams, each up to `max_output`
// bytes: a child that writes more is ended at that point, as one that outlives the limit is.
// Blocking.
Result<ProcessOutput> run_process(ProcessOptions options, std::chrono::milliseconds limit,
                                  std::size_t max_output = std::numeric_limits<std::size_t>::max());

}  // namespace quarn
