// A whole version install against curl's parallel mode: a generated version of 60 libraries and
// 3,000 asset objects (128 B – 16 KiB) from one loopback server, into an empty data root each
// time. The install also reads the manifest and the description, checks every SHA-1, moves each
// file into place and reports progress; curl fetches the same files with 16 in flight and only
// writes them. bench/install_vs_curl.sh prints both times and their ratio.

#include <benchmark/benchmark.h>

#include <fstream>

#include "bench_support.hpp"
#include "core/progress.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "versions/endpoints.hpp"
#include "versions/install/install_version.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

testing::FakeGame bench_game() {
  testing::FakeGameSpec spec;
  spec.id = "1.99-bench";
  spec.libraries = 60;
  spec.guarded_libraries = false;
  spec.assets = 3000;
  spec.asset_min_size = 128;
  spec.asset_max_size = 16 * 1024;
  return testing::make_fake_game(spec);
}

const bench::ChildServer* g_server = nullptr;  // set in main, before any thread

std::string origin() { return g_server->origin(); }

struct Setup {
  testing::FakeGame game = bench_game();
  std::shared_ptr<HttpClient> http;
  test::TempDir dir;

  Setup() {
    HttpClientConfig cfg;
    for (auto o : endpoints::kGameOrigins) cfg.origin_overrides[std::string(o)] = origin();
    http = *HttpClient::create(cfg);
  }

  fs::path fresh(const char* name) { return bench::fresh_dir(dir / name); }
};

Setup& setup() {
  static Setup* s = new Setup;
  return *s;
}

void BM_InstallVersion(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    auto root = s.fresh("root");
    state.ResumeTiming();
    auto r = test::run_task(install_version(s.http, root, s.game.id, ProgressReporter(nullptr, "bench")));
    if (!r) {
      state.SkipWithError(display_app_error(r.error()).c_str());
      break;
    }
  }
  state.counters["files"] = 3 + s.game.libraries.size() + s.game.assets.size();
}

void BM_CurlParallelSameFiles(benchmark::State& state) {
  auto& s = setup();
  auto config = s.dir / "curl.config";
  for (auto _ : state) {
    state.PauseTiming();
    auto target = s.fresh("curl");
    {
      std::ofstream out(config);
      auto add = [&](const testing::FakeFile& f, const fs::path& to) {
        out << "url = \"" << origin() << testing::url_path(f.url) << "\"\noutput = \"" << to.string() << "\"\n";
      };
      add(s.game.version, target / "version.json");
      add(s.game.client_jar, target / "client.jar");
      for (const auto& l : s.game.libraries) add(l.file, target / "libraries" / l.path);
      add(s.game.asset_index, target / "index.json");
      for (const auto& a : s.game.assets) add(a.file, target / "objects" / a.file.sha1.substr(0, 2) / a.file.sha1);
    }
    state.ResumeTiming();
    if (auto failed = bench::curl_parallel(config, 16)) {
      state.SkipWithError(failed->c_str());
      break;
    }
  }
  state.counters["files"] = 3 + s.game.libraries.size() + s.game.assets.size();
}

BENCHMARK(BM_InstallVersion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlParallelSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  bench::ChildServer server([](testing::FakeServer& s) {
    auto game = bench_game();
    testing::publish(s, game);
    testing::publish_manifest(s, testing::make_manifest({&game}));
  });
  if (server.port() == 0) return 1;
  g_server = &server;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
