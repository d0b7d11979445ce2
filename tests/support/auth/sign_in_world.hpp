#pragma once
// An application state whose sign-in services are the loopback fakes.

#include <filesystem>
#include <stdexcept>

#include "app/app_state.hpp"
#include "support/auth/fake_auth_services.hpp"
#include "support/temp_dir.hpp"

namespace quarn::test {

// A data root with launcher-config.json pointing at the fakes, and the state built on it.
struct SignInWorld {
  TempDir dir;
  testing::FakeAuthServices services;
  std::filesystem::path root;
  AppState state;

  SignInWorld() : root(dir / "QuarnLauncher") {
    std::filesystem::create_directories(root);
    services.write_launcher_config(root);
    auto made = run_task(AppState::create(root));
    if (!made) throw std::runtime_error(made.error());
    state = std::move(*made);
  }
};

}  // namespace quarn::test
