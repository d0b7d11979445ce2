#include "launch/launch_instance.hpp"

#include "auth/ms/refresh.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/progress.hpp"
#include "java/ensure_java.hpp"
#include "launch/command_line.hpp"
#include "launch/game_process.hpp"
#include "loader/install_loader.hpp"
#include "tuning/special_instance.hpp"
#include "versions/install/install_version.hpp"

namespace quarn {

namespace {

// A launch holds its instance's place in the registry (an entry without a game) from its first
// step until its game is registered, so a second launch of a starting or running instance is
// refused at once and one Stop always reaches the one game.
Task<Status> reserve_instance(Locked<RunningGames>& running, const std::string& instance_id) {
  auto reg = co_await running.lock();
  if (reg->contains(instance_id))
    co_return fail(AppError::other(Cause::AlreadyRunning, "instance is already running: " + instance_id, instance_id));
  reg->emplace(instance_id, nullptr);
  co_return Status{};
}

Task<void> release_instance(Locked<RunningGames>& running, const std::string& instance_id) {
  auto reg = co_await running.lock();
  if (auto it = reg->find(instance_id); it != reg->end() && !it->second) reg->erase(it);
}

Task<Status> launch_reserved(const LaunchServices& services, std::string instance_id, std::optional<JoinServer> server,
                             AppHandlePtr handle, bool& registered);

}  // namespace

Task<Status> launch_instance_game(const LaunchServices& services, std::string instance_id,
                                  std::optional<JoinServer> server, AppHandlePtr handle) {
  // The host ends up as one game argument; it must not pass for an option or carry controls.
  if (server && !is_valid_server_host(server->host))
    co_return fail(
        AppError::other(Cause::ServerAddressInvalid, "invalid server address: " + server->host, server->host));
  if (auto reserved = co_await reserve_instance(*services.running, instance_id); !reserved) co_return reserved;
  bool registered = false;
  auto launched = co_await launch_reserved(services, instance_id, std::move(server), std::move(handle), registered);
  // Once registered, the entry is the game's and goes when it ends.
  if (!registered) co_await release_instance(*services.running, instance_id);
  co_return launched;
}

namespace {

Task<Status> launch_reserved(const LaunchServices& services, std::string instance_id, std::optional<JoinServer> server,
                             AppHandlePtr handle, bool& registered) {
  Instance instance;
  {
    auto store = co_await services.instances->lock();
    auto* found = find_instance(*store, instance_id);
    if (!found) co_return fail(AppError::instance_not_found(instance_id));
    instance = clone_instance(*found);
  }
  // The id names the game folder; a hand-edited store must not point it elsewhere.
  auto game_dir = instance_dir(services.root, instance.id);
  if (!game_dir) co_return fail(game_dir.error());

  auto account = co_await refresh_active_account(services.root, *services.accounts, services.http->config());
  if (!account) co_return fail(account.error());

  auto reporter = clone_progress_reporter(handle, instance_id);
  auto meta = co_await install_version(*services.http, services.root, instance.version_id, reporter);
  if (!meta) co_return fail(meta.error());

  co_await apply_client_mod(*services.http, services.root, services.maker, instance);
  co_await apply_special_instance(*services.http, services.root, services.download_server, instance);

  auto java = co_await ensure_java(*services.http, services.root, required_java(*meta), reporter);
  if (!java) co_return fail(java.error());

  auto loader = co_await install_loader(services.http, services.root, java->executable, instance.version_id,
                                        instance.loader, reporter);
  if (!loader) co_return fail(loader.error());

  auto made = co_await ensure_dir(*game_dir);
  if (!made) co_return made;

  AppSettings settings;
  {
    auto s = co_await services.settings->lock();
    settings = *s;
  }

  LaunchContext ctx;
  ctx.game_dir = *game_dir;
  ctx.root = services.root;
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
    auto store = co_await services.instances->lock();
    InstanceStore next = *store;
    if (auto* stored = find_instance(next, instance_id)) {
      stored->last_played = now_utc();
      saved = co_await commit_instances(services.root, *store, std::move(next));
    }
  }
  // The game runs: the time of its start is a note beside the launch, and a failed save of it
  // is no failed start.
  if (!saved)
    log()->warn("the start of instance {} was not recorded in instances.json: {}", instance_id,
                display_app_error(saved.error()));
  co_await register_game(handle, services.running, instance_id, std::move(*process));
  registered = true;
  co_return Status{};
}

}  // namespace

}  // namespace quarn
