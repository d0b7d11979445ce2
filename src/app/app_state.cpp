#include "app/app_state.hpp"

#include <fmt/format.h>

#include "app/data_root_lock.hpp"
#include "core/atomic_file.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "modpack/install_mrpack.hpp"

namespace quarn {

Task<Result<std::optional<std::string>>> read_store_file(std::filesystem::path path) {
  co_return co_await run_blocking([&]() -> Result<std::optional<std::string>> {
    auto bytes = read_store_text(path);
    // Only a missing file means "no store yet"; any other failure must not look like an empty
    // store, or the next save would overwrite the user's data.
    if (!bytes && bytes.error().io_code == std::errc::no_such_file_or_directory) return std::optional<std::string>{};
    if (!bytes) return fail(bytes.error());
    return std::optional<std::string>(std::move(*bytes));
  });
}

template <class T>
Task<Result<T>> load_store(const std::filesystem::path& root, std::string_view name, StoreParser<T> parse, T defaults,
                           bool* kept_aside) {
  auto path = root / std::string(name);
  auto bytes = co_await read_store_file(path);
  if (!bytes) co_return fail(bytes.error());
  if (!*bytes) co_return defaults;
  auto parsed = parse(**bytes);
  if (parsed) co_return std::move(*parsed);
  auto kept = co_await run_blocking([&] { return keep_aside(path); });
  if (!kept) co_return fail(kept.error());
  if (kept_aside) *kept_aside = true;
  log()->warn("{} could not be read ({}); it was kept as {} and defaults are used", name, parsed.error(),
              path_to_utf8(kept->filename()));
  co_return defaults;
}

template Task<Result<InstanceStore>> load_store(const std::filesystem::path&, std::string_view,
                                                StoreParser<InstanceStore>, InstanceStore, bool*);
template Task<Result<AppSettings>> load_store(const std::filesystem::path&, std::string_view, StoreParser<AppSettings>,
                                              AppSettings, bool*);

Task<std::expected<AppState, std::string>> AppState::create(std::filesystem::path root) {
  auto fatal = [](const AppError& e) {
    return std::unexpected("failed to initialize launcher state: " + debug_app_error(e));
  };

  if (auto made = co_await create_data_dirs(root); !made) co_return fatal(made.error());
  // Start-up holds the data root's lock, so no other process is in the middle of a save, a
  // download or an import.
  co_await run_blocking([&]() -> Status {
    remove_abandoned_imports(root);
    remove_interrupted_leftovers(root);
    return {};
  });

  // Accounts have their own load: their tokens come from the credential store.
  auto accounts = co_await load_accounts(root);
  if (!accounts) co_return fatal(accounts.error());
  // Defaults are named before the co_await: g++ 12 destroys an aggregate temporary written
  // inside a co_await expression twice.
  InstanceStore no_instances;
  bool instances_kept_aside = false;
  auto instances = co_await load_store<InstanceStore>(root, "instances.json", parse_instance_store, no_instances,
                                                      &instances_kept_aside);
  if (!instances) co_return fatal(instances.error());
  // Only against records read from the file: in place of an unreadable one, the defaults would
  // make a marked folder whose record is in the file kept aside look unrecorded.
  if (!instances_kept_aside) {
    co_await run_blocking([&]() -> Status {
      remove_unrecorded_imports(root, *instances);
      return {};
    });
  }
  AppSettings default_settings;
  auto settings = co_await load_store<AppSettings>(root, "settings.json", parse_app_settings, default_settings);
  if (!settings) co_return fatal(settings.error());

  auto config = co_await run_blocking(
      [&]() -> Result<std::expected<LauncherConfig, std::string>> { return load_launcher_config(root); });
  if (!config) co_return fatal(config.error());
  if (!*config) co_return std::unexpected(config->error());

  HttpClientConfig http_config;
  http_config.origin_overrides = (*config)->origin_overrides;
  http_config.extra_ca_file = (*config)->extra_ca_file;
  if ((*config)->max_body_bytes) http_config.max_body_bytes = *(*config)->max_body_bytes;
  auto http = HttpClient::create(std::move(http_config));
  if (!http) co_return std::unexpected("failed to build the HTTP client: " + http.error());

  AppState state;
  state.root = std::make_shared<const std::filesystem::path>(std::move(root));
  state.http = std::move(*http);
  state.accounts = std::make_shared<Locked<AccountStore>>(std::move(*accounts));
  state.instances = std::make_shared<Locked<InstanceStore>>(std::move(*instances));
  state.settings = std::make_shared<Locked<AppSettings>>(std::move(*settings));
  state.running = std::make_shared<Locked<RunningGames>>();
  state.pending_device_code = std::make_shared<Locked<std::optional<PendingDeviceCode>>>();
  state.pkce_verifier = std::make_shared<Locked<std::optional<std::string>>>();
  state.config = std::make_shared<const LauncherConfig>(std::move(**config));
  co_return state;
}

}  // namespace quarn
