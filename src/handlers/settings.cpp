#include "handlers/settings.hpp"

namespace quarn {

Json to_reply_json(const AppSettings& v) { return serialize_app_settings(v); }

Task<Result<AppSettings>> get_settings(const AppState& state) {
  auto settings = co_await state.settings->lock();
  AppSettings copy = *settings;
  co_return copy;
}

Task<Status> save_settings(AppSettings settings, const AppState& state) {
  auto current = co_await state.settings->lock();
  *current = std::move(settings);
  co_return co_await save_settings_file(*state.root, *current);
}

}  // namespace quarn
