#include <gtest/gtest.h>

#include "core/progress.hpp"
#include "support/recording_handle.hpp"

using namespace quarn;

namespace {

class DeadHandle : public AppHandle {
 public:
  bool emit(std::string_view, const Json&) override {
    ++calls;
    return false;
  }
  int calls = 0;
};

std::vector<std::pair<std::uint64_t, std::uint64_t>> counted(std::uint64_t total, std::uint64_t step) {
  auto handle = std::make_shared<test::RecordingHandle>();
  ProgressReporter r(handle, "i");
  for (std::uint64_t done = 1; done <= total; ++done) report_counted(r, "assets", done, total, step);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& p : handle->payloads(kInstallProgressEvent))
    out.emplace_back(p["current"].get<std::uint64_t>(), p["total"].get<std::uint64_t>());
  return out;
}

}  // namespace

TEST(Progress, PayloadKeysInOrder) {
  auto handle = std::make_shared<test::RecordingHandle>();
  auto reporter = clone_progress_reporter(handle, "inst-1");
  reporter.emit_stage_done("client");
  reporter.emit_stage_progress("forge-installer", 0);
  reporter.emit_java_manifest_stage();
  reporter.emit_progress("libraries", 4, 23);
  auto events = handle->events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, "install:progress");
  EXPECT_EQ(to_compact(events[0].payload), R"({"instance_id":"inst-1","stage":"client","current":1,"total":1})");
  EXPECT_EQ(to_compact(events[1].payload),
            R"({"instance_id":"inst-1","stage":"forge-installer","current":0,"total":1})");
  EXPECT_EQ(to_compact(events[2].payload), R"({"instance_id":"inst-1","stage":"java-manifest","current":1,"total":1})");
  EXPECT_EQ(to_compact(events[3].payload), R"({"instance_id":"inst-1","stage":"libraries","current":4,"total":23})");
}

TEST(Progress, CountedStagesReportEveryStepAndTheTotal) {
  using V = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(counted(3, 4), (V{{3, 3}}));
  EXPECT_EQ(counted(8, 4), (V{{4, 8}, {8, 8}}));
  EXPECT_EQ(counted(120, 50), (V{{50, 120}, {100, 120}, {120, 120}}));
  EXPECT_EQ(counted(100, 50), (V{{50, 100}, {100, 100}}));
  EXPECT_EQ(counted(0, 50), V{});
  EXPECT_EQ(counted(17, 8), (V{{8, 17}, {16, 17}, {17, 17}}));
}

TEST(Progress, AnUndeliverableReportIsDropped) {
  auto dead = std::make_shared<DeadHandle>();
  ProgressReporter r(dead, "x");
  r.emit_stage_done("manifest");
  r.emit_stage_done("client");
  EXPECT_EQ(dead->calls, 2);
  ProgressReporter none(nullptr, "x");
  none.emit_stage_done("ready");  // no host at all: nothing happens
}
