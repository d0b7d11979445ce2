// The download engine against curl's own parallel mode: 2,000 generated objects of 4–64 KiB
// from one loopback server, 16 transfers in flight, into an empty folder each time. The engine
// also checks every SHA-1 and moves each file into place from its temporary file; curl only
// writes. bench/download_vs_curl.sh prints both times and their ratio.

#include <benchmark/benchmark.h>

#include <fstream>

#include "core/download.hpp"
#include "bench_support.hpp"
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

const bench::ChildServer* g_server = nullptr;  // set in main, before any thread

struct Setup {
  testing::FakeGame game = bench_game();
  std::shared_ptr<HttpClient> http;
  test::TempDir dir;

  Setup() {
    HttpClientConfig cfg;
    cfg.origin_overrides[std::string(endpoints::kAssetObjectsOrigin)] = origin();
    http = *HttpClient::create(cfg);
  }

  static std::string origin() { return g_server->origin(); }

  fs::path fresh_target() { return bench::fresh_dir(dir / "objects"); }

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
    state.ResumeTiming();
    if (auto failed = bench::curl_parallel(config, kInFlight)) {
      state.SkipWithError(failed->c_str());
      break;
    }
  }
  state.counters["objects"] = kObjects;
}

BENCHMARK(BM_QuarnDownloadEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  bench::ChildServer server([](testing::FakeServer& s) { testing::publish(s, bench_game()); });
  if (server.port() == 0) return 1;
  g_server = &server;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
