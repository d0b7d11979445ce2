#pragma once
// The one application state: created once at start-up, shared by every command. Each store and
// sign-in slot has its own FIFO async lock; a command changes a store and writes its file while
// it holds that lock.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/launcher_config.hpp"
#include "auth/store/account_store.hpp"
#include "core/cancel_signal.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/keyed_lock.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "launch/running_games.hpp"
#include "settings/settings.hpp"

namespace quarn {

struct AppState {
  std::shared_ptr<const std::filesystem::path> root;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<Locked<AccountStore>> accounts;
  std::shared_ptr<Locked<InstanceStore>> instances;
  std::shared_ptr<Locked<AppSettings>> settings;
  std::shared_ptr<Locked<RunningGames>> running;
  std::shared_ptr<Locked<std::optional<PendingDeviceCode>>> pending_device_code;
  std::shared_ptr<Locked<std::optional<std::string>>> pkce_verifier;
  // launcher-config.json as read at start-up (service base addresses); never written.
  std::shared_ptr<const LauncherConfig> config;
  // One lock per instance folder, held by every command that changes the instance's files
  // (lock_instance_files).
  std::shared_ptr<KeyedLocks> instance_files = std::make_shared<KeyedLocks>();
  // The long jobs the page may cancel, by the id it gave them.
  std::shared_ptr<CancelJobs> jobs = std::make_shared<CancelJobs>();

  // Builds the state for the data root: directories, the removal of files left by interrupted
  // saves and transfers outside the download trees (remove_interrupted_leftovers) and by cut-off
  // modpack imports, the three stores, the HTTP client.
  // The caller holds the data root's lock (data_root_lock.hpp). The error is the complete fatal message for start-up.
  static Task<std::expected<AppState, std::string>> create(std::filesystem::path root);
};

// The load rule shared by the three store files: a missing file gives the default; a file that
// cannot be read, or is no regular file, is Io; a UTF-8 byte-order mark at its start is dropped
// (read_store_text); a file that does not parse is moved aside and the default is used (and
// `kept_aside`, when given, is set).
template <class T>
using StoreParser = JsonResult<T> (*)(std::string_view);

Task<Result<std::optional<std::string>>> read_store_file(std::filesystem::path path);

template <class T>
Task<Result<T>> load_store(const std::filesystem::path& root, std::string_view name, StoreParser<T> parse, T defaults,
                           bool* kept_aside = nullptr);

}  // namespace quarn
