// Time from launch_instance to the game's first output line, for an instance whose version is
// installed, beside a bare `java -cp <jar> Main` of the same program. Loopback fake services;
// needs a D-Bus session with an unlocked keyring (bench/launch_vs_java.sh provides one).

#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "core/process.hpp"
#include "support/launch_world.hpp"

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

struct Setup {
  test::LaunchWorld world;
  AppState state;
  std::string instance_id;

  Setup() {
    world.sign_in();
    auto made = test::run_task(AppState::create(world.root));
    if (!made) throw std::runtime_error(made.error());
    state = std::move(*made);
    auto created = test::LaunchWorld::call(state, "create_instance",
                                           Json{{"name", "Bench"}, {"versionId", std::string(test::kWorldVersion)}});
    instance_id = parse_json(created.json)->at("id").get<std::string>();
    launch_once();  // installs the version
  }

  // Seconds from the call to the first stdout line; waits for the game's end afterwards.
  double launch_once() {
    auto handle = std::make_shared<test::RecordingHandle>();
    auto start = Clock::now();
    auto reply = test::LaunchWorld::call(state, "launch_instance", Json{{"instanceId", instance_id}}, handle);
    if (!reply.ok) throw std::runtime_error(reply.json);
    handle->wait_until([](const auto& evs) {
      for (const auto& e : evs)
        if (e.name == "game:log" && e.payload["stream"] == "stdout") return true;
      return false;
    });
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    handle->wait_for_event("game:exit");
    return seconds;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_LaunchToFirstLine(benchmark::State& st) {
  auto& s = setup();
  for (auto _ : st) st.SetIterationTime(s.launch_once());
}
BENCHMARK(BM_LaunchToFirstLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareJava(benchmark::State& st) {
  auto& s = setup();
  test::TempDir cwd;
  for (auto _ : st) {
    ProcessOptions o;
    o.program = "java";
    o.search_path = true;
    o.args = {"-cp", s.world.game_jar.string(), "Main"};
    o.cwd = cwd.path();
    o.capture_stdout = true;
    auto start = Clock::now();
    auto p = Process::spawn(o);
    if (!p) throw std::runtime_error(display_app_error(p.error()));
    std::string seen;
    while (seen.find('\n') == std::string::npos) {
      auto chunk = p->read(Stream::Stdout);
      if (!chunk || chunk->empty()) break;
      seen += *chunk;
    }
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    while (true) {
      auto chunk = p->read(Stream::Stdout);
      if (!chunk || chunk->empty()) break;
    }
    (void)p->wait();
  }
}
BENCHMARK(BM_BareJava)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
