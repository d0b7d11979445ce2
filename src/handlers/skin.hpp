#pragma once
// The skin page's three commands. skin_upload and skin_reset act for the stored account with
// exactly this uuid, renewing its token first when it has expired.

#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "skin/skin.hpp"

namespace quarn {

Json to_reply_json(const SkinInfo& skin);

Task<Result<std::optional<SkinInfo>>> skin_current(std::string uuid, const AppState& state);
Task<Status> skin_upload(std::string uuid, std::string variant, std::string png_base64, const AppState& state);
Task<Status> skin_reset(std::string uuid, const AppState& state);

}  // namespace quarn
