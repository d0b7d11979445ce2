#include "handlers/settings.hpp"

#include "core/paths.hpp"

namespace quarn {

Json to_reply_json(const AppSettings& v) { return serialize_app_settings(v); }

Task<Result<AppSettings>> get_settings(const AppState& state) { co_return co_await copy_settings(*state.settings); }

Task<Status> save_settings(AppSettings settings, const AppState& state) {
  co_return co_await replace_settings(*state.root, *state.settings, std::move(settings));
}

Task<Result<std::string>> get_data_folder(const AppState& state) { co_return path_to_utf8(*state.root); }

}  // namespace quarn
