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
  test::run_task(
      register_game(handle, running, "inst",
                    start_shell("printf 'a\\r\\n\\r\\nx\\r\\r\\n\\377bad\\nb\\r'; printf 'err\\n' >&2; exit 3")));
  ASSERT_TRUE(handle->wait_for_event("game:exit"));
  // Forwarders may still be delivering after the exit event.
  ASSERT_TRUE(handle->wait_until([](const auto& evs) {
    int n = 0;
    for (const auto& e : evs) n += e.name == "game:log";
    return n == 6;
  }));
  EXPECT_EQ(lines_of(*handle, "stdout"), (std::vector<std::string>{"a", "", "x\r",
                                                                   "\xEF\xBF\xBD"
                                                                   "bad",
                                                                   "b\r"}));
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

TEST(GameProcess, AnOverlongLineIsCutAndTheNextLineArrivesWhole) {
  auto handle = std::make_shared<test::RecordingHandle>();
  auto running = std::make_shared<Locked<RunningGames>>();
  // 3 MB without a break, then "a" and 40,000 two-byte characters (the cut falls inside one),
  // then a last line; the long ones arrive in many pieces through the pipe.
  test::run_task(register_game(handle, running, "inst", start_shell(R"(
    head -c 3000000 /dev/zero | tr '\0' x; printf '\n'
    printf a; i=0; while [ $i -lt 40 ]; do head -c 1000 /dev/zero | sed 's/\x0/\xc3\xa9/g'; i=$((i+1)); done; printf '\n'
    printf 'next\n')")));
  ASSERT_TRUE(handle->wait_for_event("game:exit"));
  ASSERT_TRUE(handle->wait_until([](const auto& evs) {
    int n = 0;
    for (const auto& e : evs) n += e.name == "game:log";
    return n == 3;
  }));
  auto lines = lines_of(*handle, "stdout");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(kMaxGameLineBytes, 'x'));
  std::string accents = "a";
  while (accents.size() + 2 <= kMaxGameLineBytes) accents += "\xC3\xA9";
  EXPECT_EQ(lines[1], accents);  // no half character, so no replacement character either
  EXPECT_EQ(lines[2], "next");
}

TEST(GameProcess, OutputLinesKeepTheirBoundsAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::pair<std::string, bool>> lines;
  };
  const std::string full(kMaxGameLineBytes, 'y');
  const Case cases[] = {
      {{"ab", "c\nd", "\n\n", "tail"}, {{"abc", true}, {"d", true}, {"", true}, {"tail", false}}},
      // Exactly the limit is kept whole, one byte more is cut and its rest dropped up to the break.
      {{full, "\nz\n"}, {{full, true}, {"z", true}}},
      {{full, "y", "yyy", "\nz"}, {{full, false}, {"z", false}}},
      {{full + "yy\nz\n"}, {{full, false}, {"z", true}}},
  };
  for (const auto& c : cases) {
    GameOutputLines splitter;
    std::vector<std::pair<std::string, bool>> got;
    auto emit = [&](std::string_view line, bool ended) { got.emplace_back(std::string(line), ended); };
    for (const auto& p : c.pieces) splitter.feed(p, emit);
    splitter.finish(emit);
    EXPECT_EQ(got, c.lines);
  }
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
