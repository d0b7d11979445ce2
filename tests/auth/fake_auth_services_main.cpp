// quarn-fake-auth-services: the loopback Microsoft, Xbox Live, XSTS and Minecraft services as a
// program, for shell tests and manual sign-ins with quarn-cli or the launcher without the
// internet.
//
//   quarn-fake-auth-services [--pending-polls N] [--player ID:NAME] [--write-config DATA_ROOT]
//                            [--authorize-code CODE]
//
// Prints "origin http://127.0.0.1:<port>" and "player <dashed uuid> <name>" once it answers,
// then serves until SIGINT or SIGTERM. --write-config writes DATA_ROOT/launcher-config.json
// pointing the sign-in origins here. --authorize-code makes the authorize page answer at once as
// Microsoft's does after the player signed in: a redirect to the desktop address with CODE (letters,
// digits, '.', '_' and '-' only) and the request's state, and CODE is accepted by the token service.

#include <csignal>
#include <cstdio>
#include <string>

#include "support/auth/fake_auth_services.hpp"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: quarn-fake-auth-services [--pending-polls N] [--player ID:NAME] [--write-config DATA_ROOT]"
               " [--authorize-code CODE]\n");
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
    FakeAuthServices services;
    std::string config_root;
    std::string authorize_code;
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      if (i + 1 >= argc) return usage();
      std::string value = argv[++i];
      if (arg == "--pending-polls") {
        services.set_pending_polls(std::stoi(value));
      } else if (arg == "--player") {
        auto colon = value.find(':');
        if (colon == std::string::npos) return usage();
        services.set_player(value.substr(0, colon), value.substr(colon + 1));
      } else if (arg == "--write-config") {
        config_root = value;
      } else if (arg == "--authorize-code") {
        authorize_code = value;
      } else {
        return usage();
      }
    }
    if (!config_root.empty()) services.write_launcher_config(config_root);
    if (!authorize_code.empty()) {
      services.add_auth_code(authorize_code);
      services.server().route("GET", "/oauth20_authorize.srf", [authorize_code](const FakeRequest& r) {
        return FakeResponse::redirect("https://login.live.com/oauth20_desktop.srf?code=" + authorize_code +
                                      "&state=" + r.param("state").value_or(""));
      });
    }

    std::printf("origin %s\nplayer %s %s\n", services.origin().c_str(), services.player_uuid().c_str(),
                services.player_name().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop_signals, &sig);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "quarn-fake-auth-services: %s\n", ex.what());
    return 1;
  }
  return 0;
}
