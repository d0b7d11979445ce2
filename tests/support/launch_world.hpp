#pragma once
// A data root wired to fake game and sign-in services, with a real game: a tiny Java program
// compiled on this machine and served as the client jar of a fake version. Used by the launch
// tests and the launch benchmark. Failures throw std::runtime_error.

#include <filesystem>
#include <string>

#include "app/app_state.hpp"
#include "commands/request.hpp"
#include "support/auth/fake_auth_services.hpp"
#include "support/fake_game.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"

namespace quarn::test {

// The game: prints where it runs and who plays, one line on stderr, waits when a file
// "wait-for-stop" is in its folder, and exits with status 7.
std::string build_game_jar(const std::filesystem::path& work);
// Another game: the Java source of a class Main.
std::string build_game_jar(const std::filesystem::path& work, std::string_view java_source);

inline constexpr std::string_view kWorldVersion = "1.0-quarn";
inline constexpr int kGameExitCode = 7;

struct LaunchWorld {
  TempDir dir;
  std::filesystem::path xdg = dir / "xdg";
  std::filesystem::path root = xdg / "QuarnLauncher";
  std::filesystem::path game_jar;  // the same jar as served, for comparisons
  quarn::testing::FakeServer game_server;
  quarn::testing::FakeAuthServices auth;
  quarn::testing::FakeGame game;

  // The launcher's configuration as written to launcher-config.json.
  Json config;

  explicit LaunchWorld(std::string version_id = std::string(kWorldVersion));
  // The same world whose game is built from `game_source` (a class Main).
  LaunchWorld(std::string version_id, std::string game_source);

  // Points more origins at `server` and rewrites launcher-config.json.
  void point_at(const Json& origin_overrides);

  // A device-code sign-in in this process on the same data root (the pending code lives in
  // memory); the account then is in accounts.json and the keyring for any process. Its uuid.
  std::string sign_in();

  static CommandReply call(const AppState& state, std::string name, Json args,
                           AppHandlePtr handle = std::make_shared<RecordingHandle>());
};

}  // namespace quarn::test
