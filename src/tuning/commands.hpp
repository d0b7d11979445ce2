#pragma once
// The two commands answered at once on the thread that receives the call, without a task and
// without the stores: GPU detection and the tuning access check.

#include <string_view>

#include "app/launcher_config.hpp"
#include "commands/results.hpp"

namespace quarn {

// GPU detection is not built yet; its own answer for "nothing found" stands in.
GpuInfo detect_gpu();

// True exactly when `password` equals the tuning access code byte for byte. The code is the
// string "tuning_access_code" of launcher-config.json; while it is not set every password is
// refused. The comparison takes the same time wherever the texts differ.
bool check_tuning_password(std::string_view password, const LauncherConfig& config);

}  // namespace quarn
