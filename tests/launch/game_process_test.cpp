#include <gtest/gtest.h>

#include "launch/game_process.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace std::chrono_literals;

namespace {

Process start_shell(const std::string& script) {
  ProcessOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", script};
  o.capture_stdout = true;
  o.capture_stderr = true;
  auto p = Process::spawn(o);
  EXPECT_TRUE(p);
  return std::move(*p);
}

std::vector<std::string> lines_of(const test::RecordingHandle& h, const std::string& stream) {
  std::vector<std::string> out;
  for (const auto& p : h.payloads("game:log"))
    if (p["stream"] == stream) out.push_back(p["line"].get<std::string>());
  return out;
}

TEST(GameProcess, ForwardsLinesAndReportsTheExit) {
  auto handle = std::make_shared<test::RecordingHandle>();
  auto running = std::make_shared<Locked<RunningGames>>();
  // a CR LF, an empty line, a line ending in two CRs, invalid UTF-8, and a last line without LF
  // (its CR is no line end and stays).
  test::run_task(register_game(handle, running, "inst",
                               start_shell("printf 'a\\r\\n\\r\\nx\\r\\r\\n\\377bad\\nb\\r'; printf 'err\\n' >&2; exit 3")));
  ASSERT_TRUE(handle->wait_for_event("game:exit"));
  // Forwarders may still be delivering after the exit event.
  ASSERT_TRUE(handle->wait_until([](const auto& evs) {
    int n = 0;
    for (const auto& e : evs) n += e.name == "game:log";
    return n == 6;
  }));
  EXPECT_EQ(lines_of(*handle, "stdout"), (std::vector<std::string>{"a", "", "x\r", "\xEF\xBF\xBD" "bad", "b\r"}));
  EXPECT_EQ(lines_of(*handle, "stderr"), std::vector<std::string>{"err"});
  auto exit = handle->payloads("game:exit").at(0);
  EXPECT_EQ(to_compact(exit), R"({"instance_id":"inst","code":3})");
  for (const auto& p : handle->payloads("game:log"))
    if (p["stream"] == "stderr") {
      EXPECT_EQ(to_compact(p), R"({"instance_id":"inst","stream":"stderr","line":"err"})");
    }
  auto empty = test::run_task([&]() -> Task<bool> { co_return (co_await running->lock())->empty(); }());
  EXPECT_TRUE(empty);
}

TEST(GameProcess, StopEndsTheGameWithCodeOneAndASecondStopIsANoOp) {
  auto handle = std::make_shared<test::RecordingHandle>();
  auto running = std::make_shared<Locked<RunningGames>>();
  test::run_task(register_game(handle, running, "inst", start_shell("echo started; exec sleep 60")));
  ASSERT_TRUE(handle->wait_for_event("game:log"));
  test::run_task(stop_game(*running, "inst"));
  ASSERT_TRUE(handle->wait_for_event("game:exit", 10s));
  EXPECT_EQ(handle->payloads("game:exit").at(0)["code"], 1);
  test::run_task(stop_game(*running, "inst"));
  test::run_task(stop_game(*running, "never-started"));
  EXPECT_EQ(handle->payloads("game:exit").size(), 1u);
}

TEST(GameProcess, ANewerGameOfTheSameInstanceReplacesTheEntryOnly) {
  auto handle = std::make_shared<test::RecordingHandle>();
  auto running = std::make_shared<Locked<RunningGames>>();
  test::run_task(register_game(handle, running, "inst", start_shell("exec sleep 1")));
  test::run_task(register_game(handle, running, "inst", start_shell("exec sleep 60")));
  test::run_task(stop_game(*running, "inst"));  // ends the newer one
  ASSERT_TRUE(handle->wait_until([](const auto& evs) {
    int n = 0;
    for (const auto& e : evs) n += e.name == "game:exit";
    return n == 2;
  }));
  std::multiset<int> codes;
  for (const auto& p : handle->payloads("game:exit")) codes.insert(p["code"].get<int>());
  EXPECT_EQ(codes, (std::multiset<int>{0, 1}));  // the older one ran to its own end
}

}  // namespace
