#pragma once
// The tuning commands and the writers of their results. GPU detection and the access check are
// answered at once on the thread that receives the call, without a task and without the stores.

#include <string>

#include "app/app_state.hpp"
#include "core/json.hpp"
#include "tuning/gpu.hpp"
#include "tuning/results.hpp"

namespace quarn {

Json to_reply_json(const GpuInfo& v);
Json to_reply_json(const LagFixResult& v);
Json to_reply_json(const PvpBoostResult& v);
Json to_reply_json(const RevertUltraBoostResult& v);
Json to_reply_json(const HardcoreInstallResult& v);
Json to_reply_json(const MegaBoostResult& v);

// tuning_check_password: the password against "tuning_access_code" of launcher-config.json.
bool tuning_check_password(std::string_view password, const AppState& state);

}  // namespace quarn
