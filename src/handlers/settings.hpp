#pragma once
// The settings page's commands: read the whole record, replace the whole record, and name the
// data folder in use.

#include "app/app_state.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "settings/settings.hpp"

namespace quarn {

Json to_reply_json(const AppSettings& v);

Task<Result<AppSettings>> get_settings(const AppState& state);
// Replaces the record whole, unchecked, and writes settings.json under the settings lock. A
// failed write keeps the new values in memory; the next successful save writes them.
Task<Status> save_settings(AppSettings settings, const AppState& state);
// The data root this launcher runs on (XDG_DATA_HOME and the like already applied), as text.
Task<Result<std::string>> get_data_folder(const AppState& state);

}  // namespace quarn
