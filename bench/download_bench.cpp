// The download engine against curl's own parallel mode: 2,000 generated objects of 4–64 KiB
// from one loopback server, 16 transfers in flight, into an empty folder each time. The engine
// also checks every SHA-1 and moves each file into place from its temporary file; curl only
// writes. bench/download_vs_curl.sh prints both times and their ratio.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/download.hpp"
#include "core/process.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "versions/endpoints.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

constexpr std::size_t kObjects = 2000;
constexpr std::size_t kInFlight = 16;

testing::FakeGame bench_game() {
  testing::FakeGameSpec spec;
  spec.libraries = 0;
  spec.guarded_libraries = false;
  spec.assets = kObjects;
  spec.asset_min_size = 4 * 1024;
  spec.asset_max_size = 64 * 1024;
  return testing::make_fake_game(spec);
}

// The server runs in a child process, so that its threads do not compete with the engine's
// inside one process while curl gets a process of its own.
int g_server_port = 0;

struct Setup {
  testing::FakeGame game = bench_game();
  std::shared_ptr<HttpClient> http;
  test::TempDir dir;

  Setup() {
    HttpClientConfig cfg;
    cfg.origin_overrides[std::string(endpoints::kAssetObjectsOrigin)] = origin();
    http = *HttpClient::create(cfg);
  }

  static std::string origin() { return "http://127.0.0.1:" + std::to_string(g_server_port); }

  fs::path fresh_target() {
    auto target = dir / "objects";
    fs::remove_all(target);
    fs::create_directories(target);
    return target;
  }

  std::string local_url(const testing::FakeFile& f) const { return origin() + testing::url_path(f.url); }
};

Setup& setup() {
  static Setup* s = new Setup;
  return *s;
}

void BM_QuarnDownloadEngine(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    auto target = s.fresh_target();
    std::vector<DownloadItem> items;
    for (const auto& a : s.game.assets)
      items.push_back({a.file.url, target / a.file.sha1.substr(0, 2) / a.file.sha1, a.file.sha1, a.file.bytes.size()});
    state.ResumeTiming();
    auto r = test::run_task(download_many(*s.http, std::move(items), kInFlight));
    if (!r) {
      state.SkipWithError(display_app_error(r.error()).c_str());
      break;
    }
  }
  state.counters["objects"] = kObjects;
}

void BM_CurlParallel(benchmark::State& state) {
  auto& s = setup();
  auto config = s.dir / "curl.config";
  for (auto _ : state) {
    state.PauseTiming();
    auto target = s.fresh_target();
    {
      std::ofstream out(config);
      for (const auto& a : s.game.assets)
        out << "url = \"" << s.local_url(a.file) << "\"\noutput = \""
            << (target / a.file.sha1.substr(0, 2) / a.file.sha1).string() << "\"\n";
    }
    ProcessOptions curl;
    curl.program = "curl";
    curl.search_path = true;
    curl.args = {"--parallel", "--parallel-max", std::to_string(kInFlight), "--create-dirs", "--fail",
                 "--silent", "--show-error", "--config", config.string()};
    curl.capture_stderr = true;
    state.ResumeTiming();
    auto r = run_process(curl, std::chrono::minutes(5));
    if (!r || r->status.code != 0) {
      state.SkipWithError(r ? ("curl failed: " + r->err).c_str() : display_app_error(r.error()).c_str());
      break;
    }
  }
  state.counters["objects"] = kObjects;
}

BENCHMARK(BM_QuarnDownloadEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Forked before any thread exists; the child serves until the parent's end of the pipe closes.
  int ready[2], hold[2];
  if (pipe(ready) != 0 || pipe(hold) != 0) return 1;
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    {
      testing::FakeServer server;
      testing::publish(server, bench_game());
      int port = server.port();
      if (write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
      char byte;
      while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
      }
    }
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  if (read(ready[0], &g_server_port, sizeof g_server_port) != sizeof g_server_port) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close(hold[1]);
  waitpid(child, nullptr, 0);
  return 0;
}
