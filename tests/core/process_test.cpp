#include <csignal>
#include <fstream>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/process.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace std::chrono_literals;

TEST(Process, ArgumentsReachTheChildVerbatimWithoutAShell) {
  ProcessOptions o;
  o.program = "printf";
  o.search_path = true;
  o.args = {"[%s]", "a b", "$(echo no)", "'q'", ";ls"};
  auto r = run_process(o, 10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "[a b][$(echo no)]['q'][;ls]");
  EXPECT_EQ(r->status.code, 0);
}

TEST(Process, ExitCodesStreamsWorkingFolderAndEnvironment) {
  test::TempDir dir;
  ProcessOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "pwd; echo \"$QUARN_X\"; echo oops >&2; exit 7"};
  o.cwd = dir.path();
  o.env["QUARN_X"] = "value";
  auto r = run_process(o, 10s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, dir.path().string() + "\nvalue\n");
  EXPECT_EQ(r->err, "oops\n");
  EXPECT_EQ(r->status.code, 7);
}

TEST(Process, OnlyTheStandardStreamsAreInherited) {
  // A descriptor the launcher holds open without close-on-exec must not reach the child.
  // A high number, so it cannot be confused with a descriptor the child opens itself.
  int low = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(low, 0);
  int fd = ::fcntl(low, F_DUPFD, 100);
  ::close(low);
  ASSERT_GE(fd, 100);
  ProcessOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "ls /proc/self/fd"};
  auto r = run_process(o, 10s);
  ::close(fd);
  ASSERT_TRUE(r);
  // 0, 1, 2 and the descriptor ls itself opens for the listing.
  std::vector<std::string> fds;
  std::istringstream in(r->out);
  for (std::string line; std::getline(in, line);) fds.push_back(line);
  EXPECT_LE(fds.size(), 4u) << r->out;
  EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(fd)), 0) << r->out;
}

TEST(Process, TheChildStartsWithDefaultSignals) {
  // A launcher-wide "ignore SIGPIPE" or a blocked signal must not reach the game.
  auto old = std::signal(SIGTERM, SIG_IGN);
  sigset_t block, saved;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &saved);
  ProcessOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status"};
  auto r = run_process(o, 10s);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  std::signal(SIGTERM, old);
  ASSERT_TRUE(r);
  EXPECT_NE(r->out.find("SigBlk:\t0000000000000000"), std::string::npos) << r->out;
  // SIGTERM is bit 15 of the ignored mask (0x4000); the shell itself ignores nothing else here.
  auto ign = r->out.substr(r->out.find("SigIgn:") + 8, 16);
  EXPECT_EQ(std::stoull(ign, nullptr, 16) & 0x4000ull, 0u) << r->out;
}

TEST(Process, AHangingChildIsKilledAtTheTimeLimit) {
  ProcessOptions o;
  o.program = "/bin/sleep";
  o.args = {"30"};
  auto started = std::chrono::steady_clock::now();
  auto r = run_process(o, 200ms);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->status.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(Process, AChildThatWritesPastTheBoundIsEndedThere) {
  for (std::string to : {"", " >&2"}) {
    ProcessOptions o;
    o.program = "sh";
    o.search_path = true;
    o.args = {"-c", "while :; do echo endless" + to + "; done"};
    auto r = run_process(o, 60s, 4096);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->too_much_output) << to;
    EXPECT_FALSE(r->timed_out) << to;
    EXPECT_EQ((to.empty() ? r->out : r->err).size(), 4096u) << to;
  }
  ProcessOptions o;
  o.program = "printf";
  o.search_path = true;
  o.args = {"%4096s", ""};
  auto exact = run_process(o, 60s, 4096);
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact->too_much_output) << "up to the bound is no more than it";
  EXPECT_EQ(exact->out.size(), 4096u);
}

TEST(Process, KillAndWaitOnAStreamingChild) {
  ProcessOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "echo ready; exec sleep 30"};
  o.capture_stdout = true;
  auto p = Process::spawn(o);
  ASSERT_TRUE(p);
  auto line = p->read(Stream::Stdout);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "ready\n");
  ASSERT_TRUE(p->kill());
  auto st = p->wait();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->signal, SIGKILL);
  EXPECT_EQ(*p->read(Stream::Stdout), "");  // end of stream
  EXPECT_TRUE(p->kill());                   // already ended: no error
}

// A failure of run_process's own waiting (here poll, refused once the descriptor limit is below
// the two pipes it watches) still ends and reaps the child.
TEST(Process, AFailedWaitStillEndsAndReapsTheChild) {
  test::TempDir dir;
  auto pid_file = dir / "pid";
  ProcessOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "echo $$ > \"$1\"; while :; do echo x; sleep 0.05; done", "sh", pid_file.string()};
  Result<ProcessOutput> r;
  std::thread runner([&] { r = run_process(o, 20s); });
  pid_t pid = 0;
  for (int i = 0; i < 2000 && pid <= 0; ++i) {
    std::this_thread::sleep_for(5ms);
    std::ifstream in(pid_file);
    in >> pid;
  }
  ASSERT_GT(pid, 0);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit one = old;
  one.rlim_cur = 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &one), 0);
  runner.join();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  // Killed and reaped: not even a zombie is left under that id.
  int alive = ::kill(pid, 0);
  int why = errno;
  EXPECT_EQ(alive, -1);
  EXPECT_EQ(why, ESRCH);
  if (alive == 0) ::kill(pid, SIGKILL);
}

TEST(Process, AMissingProgramIsAnIoError) {
  ProcessOptions o;
  o.program = "/nonexistent/program";
  auto p = Process::spawn(o);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().kind, ErrorKind::Io);
}
