#pragma once
// The page's command for importing a modpack archive as a new instance.

#include <string>

#include "app/app_state.hpp"
#include "core/app_handle.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"
#include "modpack/install_modpack_args.hpp"

namespace quarn {

// Replies with the new instance's id.
Task<Result<std::string>> install_modpack_command(InstallModpackArgs args, AppHandlePtr events, const AppState& state);

}  // namespace quarn
