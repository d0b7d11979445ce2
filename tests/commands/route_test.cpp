#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "commands/event_lines.hpp"
#include "commands/route.hpp"
#include "support/command_harness.hpp"
#include "support/recording_handle.hpp"

using namespace quarn;
using quarn::test::CommandHarness;

namespace {

Task<Result<Json>> state_first(AppState& state, std::string a, std::uint32_t b) {
  co_return Json{{"a", a}, {"b", b}, {"root", state.root->filename().string()}};
}

Task<Status> state_last_with_handle(bool flag, AppHandlePtr handle, const AppState&) {
  handle->emit("test:event", Json{{"flag", flag}});
  co_return Status{};
}

CommandReply run(const CommandFn& fn, const AppState& state, std::string name, std::string_view args,
                 AppHandlePtr handle = nullptr) {
  return test::run_task(fn(CommandCall{std::move(name), *parse_json(args), std::move(handle), state}));
}

TEST(Route, HandlersTakeTheStateFirstOrLastAndTheHandleWhenMarked) {
  CommandHarness h;
  auto first = route(state_first, string_arg("a"), u32_arg("b"));
  EXPECT_EQ(run(first, h.state(), "cmd", R"({"b":7,"a":"x"})"),
            (CommandReply{true, R"({"a":"x","b":7,"root":"QuarnLauncher"})"}));
  EXPECT_EQ(run(first, h.state(), "cmd", R"({"a":"x"})"),
            (CommandReply{false, R"("invalid args `b` for command `cmd`: command cmd missing required key b")",
                          R"({"kind":"bad_argument","subject":"cmd"})"}));

  auto handle = std::make_shared<test::RecordingHandle>();
  auto with_handle = route_with_handle(state_last_with_handle, bool_arg("flag"));
  EXPECT_EQ(run(with_handle, h.state(), "cmd", R"({"flag":true})", handle), (CommandReply{true, "null"}));
  ASSERT_EQ(handle->payloads("test:event").size(), 1u);
  EXPECT_EQ(handle->payloads("test:event")[0], (Json{{"flag", true}}));
}

TEST(EventLines, LinesFromManyThreadsNeverInterleave) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  auto lines = std::make_shared<JsonLines>(file);
  auto printer = std::make_shared<EventPrinter>(lines);
  constexpr int kThreads = 8, kEach = 200;
  const std::string big(3000, 'x');  // larger than a pipe's atomic write
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) printer->emit("install:progress", Json{{"t", t}, {"i", i}, {"pad", big}});
    });
  for (auto& th : threads) th.join();
  lines->write_line("null");
  lines->close();
  EXPECT_FALSE(printer->emit("late", nullptr)) << "events after the reply are dropped";

  std::rewind(file);
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
  std::fclose(file);
  std::vector<std::string> got;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    got.push_back(text.substr(start, end - start));
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kEach + 1));
  for (std::size_t i = 0; i + 1 < got.size(); ++i) {
    auto line = parse_json(got[i]);
    ASSERT_TRUE(line) << got[i].substr(0, 80);
    EXPECT_EQ((*line)["event"], "install:progress");
    EXPECT_EQ((*line)["payload"]["pad"], big);
  }
  EXPECT_EQ(got.back(), "null");
}

}  // namespace
