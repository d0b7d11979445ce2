#include <fcntl.h>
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

TEST(Process, AMissingProgramIsAnIoError) {
  ProcessOptions o;
  o.program = "/nonexistent/program";
  auto p = Process::spawn(o);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().kind, ErrorKind::Io);
}
