// A whole version install against curl's parallel mode: a generated version of 60 libraries and
// 3,000 asset objects (128 B – 16 KiB) from one loopback server, into an empty data root each
// time. The install also reads the manifest and the description, checks every SHA-1, moves each
// file into place and reports progress; curl fetches the same files with 16 in flight and only
// writes them. bench/install_vs_curl.sh prints both times and their ratio.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/process.hpp"
#include "launch/progress.hpp"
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

// The server runs in a child process, so that its threads compete neither with the install
// nor with curl inside their own process.
int g_server_port = 0;

std::string origin() { return "http://127.0.0.1:" + std::to_string(g_server_port); }

struct Setup {
  testing::FakeGame game = bench_game();
  std::shared_ptr<HttpClient> http;
  test::TempDir dir;

  Setup() {
    HttpClientConfig cfg;
    for (auto o : endpoints::kGameOrigins) cfg.origin_overrides[std::string(o)] = origin();
    http = *HttpClient::create(cfg);
  }

  fs::path fresh(const char* name) {
    auto target = dir / name;
    fs::remove_all(target);
    fs::create_directories(target);
    return target;
  }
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
    ProcessOptions curl;
    curl.program = "curl";
    curl.search_path = true;
    curl.args = {"--parallel", "--parallel-max", "16", "--create-dirs", "--fail",
                 "--silent", "--show-error", "--config", config.string()};
    curl.capture_stderr = true;
    state.ResumeTiming();
    auto r = run_process(curl, std::chrono::minutes(5));
    if (!r || r->status.code != 0) {
      state.SkipWithError(r ? ("curl failed: " + r->err).c_str() : display_app_error(r.error()).c_str());
      break;
    }
  }
  state.counters["files"] = 3 + s.game.libraries.size() + s.game.assets.size();
}

BENCHMARK(BM_InstallVersion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlParallelSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
      auto game = bench_game();
      testing::publish(server, game);
      testing::publish_manifest(server, testing::make_manifest({&game}));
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
