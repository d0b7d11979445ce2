#pragma once
// The update pill's commands.

#include <string>

#include "app/app_state.hpp"
#include "core/app_handle.hpp"
#include "core/json.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"
#include "updater/update.hpp"

namespace quarn {

Json to_reply_json(const UpdateInfo& info);

Task<Result<UpdateInfo>> check_update_command(const AppState& state);

// Downloads, checks and puts the new build in place, starts it and ends this launcher half a
// second later (the window closes). `url` is not used: the address always comes from a fresh
// read of the version file.
Task<Status> apply_update_command(std::string url, AppHandlePtr handle, const AppState& state);

}  // namespace quarn
