// The crash analysis of an instance whose latest.log is 1 MB, 10 MB or 100 MB long. Only the
// ends of the log and the report are read, so the time must stay flat as the log grows. The
// floor beside it reads the same number of bytes from the end of the 100 MB log and nothing
// else; the analysis after a crash should stay within a small factor of it.
//
//   build/bench/crash_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "crash/crash_report.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct Folder {
  quarn::test::TempDir dir;
  fs::path instance(std::size_t megabytes) {
    auto path = dir / ("instance-" + std::to_string(megabytes));
    auto log = path / "logs" / "latest.log";
    if (fs::exists(log)) return path;
    fs::create_directories(log.parent_path());
    std::ofstream out(log, std::ios::binary);
    std::string line = "[12:00:00] [Render thread/INFO]: Loaded chunk section at 12 64 -37 for world \xC3\xA4\n";
    std::string block;
    while (block.size() < (1 << 20)) block += line;
    for (std::size_t i = 0; i < megabytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out << "Mod 'Iris' (iris) 1.6.4 requires version 0.5.0 of mod 'Sodium' (sodium), which is missing!\n";
    fs::create_directories(path / "crash-reports");
    std::ofstream(path / "crash-reports" / "crash-client.txt") << "java.lang.OutOfMemoryError: Java heap space\n";
    return path;
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

void BM_AnalyzeCrash(benchmark::State& state) {
  auto instance = folder().instance(static_cast<std::size_t>(state.range(0)));
  std::vector<quarn::ModEntry> mods = {{.filename = "iris-1.6.4.jar"}, {.filename = "sodium-0.4.10.jar"}};
  for (auto _ : state) {
    auto analysis = quarn::analyze_instance_crash(instance, mods);
    if (analysis.issues.size() != 2) state.SkipWithError("the findings are missing");
    benchmark::DoNotOptimize(analysis);
  }
  state.SetLabel(std::to_string(state.range(0)) + " MB log");
}
BENCHMARK(BM_AnalyzeCrash)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The floor: the bytes the analysis reads from the end of the 100 MB log, read plainly.
void BM_ReadLogEndFloor(benchmark::State& state) {
  auto log = folder().instance(100) / "logs" / "latest.log";
  std::string buffer(quarn::kLogTailChars * 4 + 3, '\0');
  for (auto _ : state) {
    std::ifstream in(log, std::ios::binary);
    in.seekg(-static_cast<std::streamoff>(buffer.size()), std::ios::end);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ReadLogEndFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
