#include "launch/commands.hpp"

#include "auth/ms/refresh.hpp"
#include "core/paths.hpp"
#include "core/progress.hpp"
#include "java/ensure_java.hpp"
#include "launch/client_mod.hpp"
#include "launch/command_line.hpp"
#include "launch/game_process.hpp"
#include "loader/install_loader.hpp"
#include "tuning/special_instance.hpp"
#include "versions/install/install_version.hpp"

namespace quarn {

namespace {

MakerServerConfig maker_server_config(const LauncherConfig& config) {
  return MakerServerConfig{config.download_server.value_or(""), config.client_mod_sha1.value_or("")};
}

// A launch holds its instance's place in the registry (an entry without a game) from its first
// step until its game is registered, so a second launch of a starting or running instance is
// refused at once and one Stop always reaches the one game.
Task<Status> reserve_instance(Locked<RunningGames>& running, const std::string& instance_id) {
  auto reg = co_await running.lock();
  if (reg->contains(instance_id)) co_return fail(AppError::other("instance is already running: " + instance_id));
  reg->emplace(instance_id, nullptr);
  co_return Status{};
}

Task<void> release_instance(Locked<RunningGames>& running, const std::string& instance_id) {
  auto reg = co_await running.lock();
  if (auto it = reg->find(instance_id); it != reg->end() && !it->second) reg->erase(it);
}

Task<Status> launch_reserved(std::string instance_id, std::optional<JoinServer> server, AppHandlePtr handle,
                             const AppState& state, bool& registered);

}  // namespace

Task<Status> launch_instance(std::string instance_id, std::optional<JoinServer> server, AppHandlePtr handle,
                             const AppState& state) {
  // The host ends up as one game argument; it must not pass for an option or carry controls.
  if (server && !is_valid_server_host(server->host))
    co_return fail(AppError::other("invalid server address: " + server->host));
  if (auto reserved = co_await reserve_instance(*state.running, instance_id); !reserved) co_return reserved;
  bool registered = false;
  auto launched = co_await launch_reserved(instance_id, std::move(server), std::move(handle), state, registered);
  // Once registered, the entry is the game's and goes when it ends.
  if (!registered) co_await release_instance(*state.running, instance_id);
  co_return launched;
}

namespace {

Task<Status> launch_reserved(std::string instance_id, std::optional<JoinServer> server, AppHandlePtr handle,
                             const AppState& state, bool& registered) {
  Instance instance;
  {
    auto store = co_await state.instances->lock();
    auto* found = find_instance(*store, instance_id);
    if (!found) co_return fail(AppError::instance_not_found(instance_id));
    instance = clone_instance(*found);
  }
  // The id names the game folder; a hand-edited store must not point it elsewhere.
  auto game_dir = instance_dir(*state.root, instance.id);
  if (!game_dir) co_return fail(game_dir.error());

  auto account = co_await refresh_active_account(*state.root, *state.accounts, state.http->config());
  if (!account) co_return fail(account.error());

  auto reporter = clone_progress_reporter(handle, instance_id);
  auto meta = co_await install_version(state.http, *state.root, instance.version_id, reporter);
  if (!meta) co_return fail(meta.error());

  co_await apply_client_mod(*state.http, *state.root, maker_server_config(*state.config), instance);
  co_await apply_special_instance(*state.http, *state.root, state.config->download_server, instance);

  auto java = co_await ensure_java(state.http, *state.root, required_java(*meta), reporter);
  if (!java) co_return fail(java.error());

  auto loader = co_await install_loader(state.http, *state.root, java->executable, instance.version_id, instance.loader,
                                       reporter);
  if (!loader) co_return fail(loader.error());

  auto made = co_await run_blocking([&]() -> Status {
    std::error_code ec;
    std::filesystem::create_directories(*game_dir, ec);
    if (ec) return fail(AppError::io(ec));
    return {};
  });
  if (!made) co_return made;

  AppSettings settings;
  {
    auto s = co_await state.settings->lock();
    settings = *s;
  }

  LaunchContext ctx;
  ctx.game_dir = *game_dir;
  ctx.root = *state.root;
  ctx.version = &*meta;
  ctx.account = &*account;
  ctx.java = java->executable;
  ctx.java_major = java->major;
  ctx.loader = std::move(*loader);
  ctx.server = std::move(server);
  ctx.min_ram_mb = instance.min_ram_mb;
  ctx.max_ram_mb = instance.max_ram_mb;
  ctx.dorvo_flags = settings.dorvo_flags;
  ctx.fast_start = settings.fast_start;
  ctx.gc = settings.gc;
  // The command line carries the access token: it is never logged.
  auto process = Process::spawn(build_jvm_args(ctx));
  if (!process) co_return fail(process.error());

  Status saved;
  {
    auto store = co_await state.instances->lock();
    if (auto* stored = find_instance(*store, instance_id)) stored->last_played = now_utc();
    saved = co_await save_instances(*state.root, *store);
  }
  // A game that already runs stays reachable (output, exit, stop) even when the save failed.
  co_await register_game(handle, state.running, instance_id, std::move(*process));
  registered = true;
  co_return saved;
}

}  // namespace

Task<Status> stop_instance(std::string instance_id, const AppState& state) {
  co_await stop_game(*state.running, instance_id);
  co_return Status{};
}

}  // namespace quarn
