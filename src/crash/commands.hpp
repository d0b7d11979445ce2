#pragma once
// The crash dialog's commands: the analysis after a crash and the fixes it offers.

#include <cstdint>
#include <string>

#include "app/app_state.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"
#include "crash/crash_report.hpp"

namespace quarn {

Task<Status> fix_oom(std::string instance_id, std::uint32_t new_max_ram_mb, const AppState& state);

}  // namespace quarn
