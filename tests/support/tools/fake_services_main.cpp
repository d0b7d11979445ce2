// quarn-fake-services: the loopback fake services as a program, for shell tests and manual runs
// of quarn-cli or the launcher without the internet.
//
//   quarn-fake-services [--manifest FILE] [--serve PATH=FILE]... [--stall PATH]...
//                       [--fake-game ID[:TYPE]]... [--write-config DATA_ROOT] [--log-requests yes]
//
// Prints "origin http://127.0.0.1:<port>" once it answers, then serves until SIGINT or SIGTERM.
// --stall sends half of what PATH serves, then nothing more (a download that hangs).
// --fake-game publishes a generated version (and, without --manifest, a manifest of them);
// --write-config writes DATA_ROOT/launcher-config.json pointing the game's origins here.
// --log-requests prints "request <method> <path>" for each request answered, within a tenth of a
// second, so that a test can see what a program it cannot talk to has asked for.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/fake_services.hpp"
#include "versions/endpoints.hpp"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int usage() {
  std::fprintf(
      stderr,
      "usage: quarn-fake-services [--manifest FILE] [--serve PATH=FILE]... [--stall PATH]...\n"
      "                           [--fake-game ID[:TYPE]]... [--write-config DATA_ROOT] [--log-requests yes]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarn::testing;
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before any thread starts, so only sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    FakeServer server;
    std::vector<std::unique_ptr<FakeGame>> games;
    bool manifest_given = false;
    std::string config_root;
    bool log_requests = false;
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      if (i + 1 >= argc) return usage();
      std::string value = argv[++i];
      if (arg == "--manifest") {
        server.serve(std::string(quarn::endpoints::kVersionManifestPath), read_file(value), "application/json");
        manifest_given = true;
      } else if (arg == "--serve") {
        auto eq = value.find('=');
        if (eq == std::string::npos) return usage();
        server.serve(value.substr(0, eq), read_file(value.substr(eq + 1)));
      } else if (arg == "--stall") {
        server.inject(value, Fault::stall());
      } else if (arg == "--fake-game") {
        FakeGameSpec spec;
        auto colon = value.find(':');
        spec.id = value.substr(0, colon);
        if (colon != std::string::npos) spec.type = value.substr(colon + 1);
        spec.seed = games.size() + 1;
        games.push_back(std::make_unique<FakeGame>(make_fake_game(spec)));
        publish(server, *games.back());
      } else if (arg == "--write-config") {
        config_root = value;
      } else if (arg == "--log-requests") {
        log_requests = value == "yes";
      } else {
        return usage();
      }
    }
    if (!manifest_given && !games.empty()) {
      std::vector<const FakeGame*> list;
      for (const auto& g : games) list.push_back(g.get());
      publish_manifest(server, make_manifest(list));
    }
    if (!config_root.empty()) write_launcher_config(config_root, game_services_config(server));

    std::printf("origin %s\n", server.origin().c_str());
    std::fflush(stdout);
    std::size_t printed = 0;
    for (;;) {
      timespec tick{0, 100'000'000};
      if (sigtimedwait(&stop_signals, nullptr, &tick) > 0) break;
      if (!log_requests) continue;
      auto log = server.log();
      for (; printed < log.size(); ++printed)
        std::printf("request %s %s\n", log[printed].method.c_str(), log[printed].path.c_str());
      std::fflush(stdout);
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "quarn-fake-services: %s\n", ex.what());
    return 1;
  }
  return 0;
}
