// Importing a modpack of 200 files of 1 MB from a loopback server (archive download and read,
// every file fetched and checked by SHA-1 and SHA-512, the instance created and moved into
// place) against `curl --parallel` fetching the same 200 files into an empty folder.
// bench/modpack_vs_curl.sh prints both times and their ratio.

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

#include "bench_support.hpp"
#include "core/download_hash.hpp"
#include "modpack/install_mrpack.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

constexpr std::size_t kFiles = 200;
constexpr std::size_t kFileBytes = 1 << 20;
constexpr std::size_t kCurlInFlight = 16;
constexpr std::string_view kCdn = "https://cdn.modrinth.com";

struct PackFiles {
  std::vector<std::string> bodies;
  std::string archive;
};

PackFiles make_pack() {
  PackFiles out;
  std::mt19937_64 rng(42);
  test::TempDir scratch;
  Json files = Json::array();
  for (std::size_t i = 0; i < kFiles; ++i) {
    std::string body(kFileBytes, '\0');
    for (auto& c : body) c = static_cast<char>(rng());
    std::ofstream(scratch / "f", std::ios::binary) << body;
    files.push_back(Json{{"path", "mods/m" + std::to_string(i) + ".jar"},
                         {"hashes", {{"sha1", sha1_hex(body)}, {"sha512", sha512_file_hex(scratch / "f").value()}}},
                         {"downloads", {std::string(kCdn) + "/data/m" + std::to_string(i) + ".jar"}},
                         {"fileSize", body.size()}});
    out.bodies.push_back(std::move(body));
  }
  Json index{{"formatVersion", 1},
             {"versionId", "1"},
             {"name", "Bench"},
             {"files", files},
             {"dependencies", {{"minecraft", "1.21.4"}, {"fabric-loader", "0.16.9"}}}};
  out.archive =
      test::ZipWriter().add("modrinth.index.json", index.dump(), 8).add("overrides/options.txt", "fov:90\n").finish();
  return out;
}

const bench::ChildServer* g_server = nullptr;  // set in main, before any thread

struct Setup {
  std::shared_ptr<HttpClient> http;
  test::TempDir dir;
  Setup() {
    HttpClientConfig cfg;
    cfg.origin_overrides[std::string(kCdn)] = g_server->origin();
    http = *HttpClient::create(cfg);
  }
};

Setup& setup() {
  static Setup* s = new Setup;
  return *s;
}

void BM_ModpackImport(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    auto root = bench::fresh_dir(s.dir / "root");
    fs::create_directories(root / "instances");
    Locked<InstanceStore> store;
    InstallModpackArgs args{std::string(kCdn) + "/pack.mrpack", "P", "V", "1", std::nullopt, std::nullopt};
    state.ResumeTiming();
    auto r = test::run_task(install_mrpack(nullptr, *s.http, root, store, ArchiveLimits{}, std::move(args)));
    if (!r) {
      state.SkipWithError(display_app_error(r.error()).c_str());
      break;
    }
  }
  state.counters["files"] = kFiles;
}

void BM_CurlParallelSameFiles(benchmark::State& state) {
  auto& s = setup();
  auto config = s.dir / "curl.config";
  for (auto _ : state) {
    state.PauseTiming();
    auto target = bench::fresh_dir(s.dir / "curl");
    {
      std::ofstream out(config);
      for (std::size_t i = 0; i < kFiles; ++i)
        out << "url = \"" << g_server->origin() << "/data/m" << i << ".jar\"\noutput = \""
            << (target / ("m" + std::to_string(i) + ".jar")).string() << "\"\n";
    }
    state.ResumeTiming();
    if (auto failed = bench::curl_parallel(config, kCurlInFlight)) {
      state.SkipWithError(failed->c_str());
      break;
    }
  }
  state.counters["files"] = kFiles;
}

BENCHMARK(BM_ModpackImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlParallelSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  bench::ChildServer server([](testing::FakeServer& s) {
    auto pack = make_pack();
    for (std::size_t i = 0; i < kFiles; ++i) s.serve("/data/m" + std::to_string(i) + ".jar", pack.bodies[i]);
    s.serve("/pack.mrpack", pack.archive);
  });
  if (server.port() == 0) return 1;
  g_server = &server;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
