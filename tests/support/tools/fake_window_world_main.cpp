// quarn-fake-window-world: every outside service a whole session in the launcher window needs,
// on loopback, as one program: the sign-in chain (Microsoft, Xbox Live, XSTS, Minecraft), the
// game's services with version 1.21.4, Fabric's meta service and maven, and a mod file on the
// catalogue's file host.
//
//   quarn-fake-window-world --write-config DATA_ROOT --work DIR --authorize-code CODE
//
// The Fabric loader's main class is a small game compiled here (javac, jar): it prints a few
// lines and then waits until it is stopped. When a file "crash-next" is in its folder it deletes
// it, writes a log with a failed Fabric dependency check and a failed mixin of the mod
// "quarnmod" to logs/latest.log and exits with status 1.
//
// Prints "origin <game services>", "player <dashed uuid> <name>" and "mod-url <address>" once
// everything answers, then serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/process.hpp"
#include "support/auth/fake_auth_services.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/fake_services.hpp"
#include "support/loader_fakes.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kGameVersion = "1.21.4";
constexpr const char* kModPath = "/data/QuarnMod/versions/1.0.0/quarnmod-1.0.0.jar";

const char* kGameSource = R"(
package net.fabricmc.loader.impl.launch.knot;

public class KnotClient {
  public static void main(String[] args) throws Exception {
    String here = new java.io.File(".").getCanonicalFile().getName();
    System.out.println("[main/INFO]: Loading Minecraft 1.21.4 with Fabric Loader 0.16.9");
    System.out.println("[main/INFO]: Game folder " + here);
    java.io.File mods = new java.io.File("mods");
    String[] names = mods.list();
    System.out.println("[main/INFO]: Loading " + (names == null ? 0 : names.length) + " mods");
    java.io.File crash = new java.io.File("crash-next");
    if (crash.exists()) {
      crash.delete();
      new java.io.File("logs").mkdirs();
      String log =
          "[main/INFO]: Loading Minecraft 1.21.4 with Fabric Loader 0.16.9\n"
        + "[main/ERROR]: Incompatible mods found!\n"
        + "net.fabricmc.loader.impl.FormattedException: Some of your mods are incompatible with the game or each other!\n"
        + "\t - Mod 'Quarn Test Mod' (quarnmod) 1.0.0 requires any version of fabric-api, which is missing!\n"
        + "[main/ERROR]: Mixin apply failed quarnmod.mixins.json:TitleScreenMixin -> net.minecraft.class_442\n";
      try (java.io.FileWriter out = new java.io.FileWriter("logs/latest.log")) { out.write(log); }
      System.out.println("[main/ERROR]: Incompatible mods found!");
      System.exit(1);
    }
    String name = "?";
    for (int i = 0; i + 1 < args.length; i++) if (args[i].equals("--username")) name = args[i + 1];
    System.out.println("[Render thread/INFO]: Setting user: " + name);
    System.out.println("[Render thread/INFO]: Game is running");
    Thread.sleep(120000);
    System.exit(0);
  }
}
)";

void run(const std::vector<std::string>& argv, const fs::path& cwd) {
  quarn::ProcessOptions o;
  o.program = argv[0];
  o.search_path = true;
  o.args.assign(argv.begin() + 1, argv.end());
  o.cwd = cwd;
  auto r = quarn::run_process(o, std::chrono::seconds(120));
  if (!r || r->status.code != 0)
    throw std::runtime_error(argv[0] + ": " + (r ? r->err : quarn::display_app_error(r.error())));
}

std::string build_game_jar(const fs::path& work) {
  auto dir = work / "src" / "net" / "fabricmc" / "loader" / "impl" / "launch" / "knot";
  fs::create_directories(dir);
  std::ofstream(dir / "KnotClient.java") << kGameSource;
  run({"javac", "--release", "17", "-d", "classes", "src/net/fabricmc/loader/impl/launch/knot/KnotClient.java"}, work);
  run({"jar", "cf", "game.jar", "-C", "classes", "."}, work);
  return *quarn::read_file(work / "game.jar");
}

int usage() {
  std::fprintf(stderr, "usage: quarn-fake-window-world --write-config DATA_ROOT --work DIR --authorize-code CODE\n");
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

  std::string config_root, work, authorize_code;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (arg == "--write-config")
      config_root = value;
    else if (arg == "--work")
      work = value;
    else if (arg == "--authorize-code")
      authorize_code = value;
    else
      return usage();
  }
  if (config_root.empty() || work.empty() || authorize_code.empty()) return usage();

  try {
    auto jar = build_game_jar(work);

    FakeAuthServices auth;
    auth.add_auth_code(authorize_code);
    auth.server().route("GET", "/oauth20_authorize.srf", [authorize_code](const FakeRequest& r) {
      return FakeResponse::redirect("https://login.live.com/oauth20_desktop.srf?code=" + authorize_code +
                                    "&state=" + r.param("state").value_or(""));
    });

    FakeServer game_server;
    FakeGameSpec spec;
    spec.id = kGameVersion;
    spec.main_class = "net.minecraft.client.main.Main";
    spec.libraries = 2;
    spec.assets = 16;
    spec.client_jar = jar;
    spec.java_version = quarn::Json{{"component", "java-runtime-gamma"}, {"majorVersion", 17}};
    spec.arguments =
        quarn::Json{{"game", quarn::Json::array({"--username", "${auth_player_name}"})}, {"jvm", quarn::Json::array()}};
    auto game = make_fake_game(spec);
    publish(game_server, game);
    publish_manifest(game_server, make_manifest({&game}));
    game_server.serve(kModPath, fake_bytes(6000, 42), "application/java-archive");

    FakeServer loaders;
    auto fabric = fabric_service(kGameVersion, jar);
    publish(loaders, fabric);

    auto config = game_services_config(game_server);
    const auto auth_config = auth.launcher_config();
    const auto loader_overrides = loader_services_overrides(loaders);
    for (const auto& [from, to] : auth_config["origin_overrides"].items()) config["origin_overrides"][from] = to;
    for (const auto& [from, to] : loader_overrides.items()) config["origin_overrides"][from] = to;
    config["origin_overrides"]["https://cdn.modrinth.com"] = game_server.origin();
    write_launcher_config(config_root, config);

    std::printf("origin %s\nplayer %s %s\nmod-url https://cdn.modrinth.com%s\n", game_server.origin().c_str(),
                auth.player_uuid().c_str(), auth.player_name().c_str(), kModPath);
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop_signals, &sig);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "quarn-fake-window-world: %s\n", ex.what());
    return 1;
  }
  return 0;
}
