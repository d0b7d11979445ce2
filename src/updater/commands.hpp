#pragma once
// The self-update commands and the writers of their results.

#include "core/json.hpp"
#include "updater/update_info.hpp"

namespace quarn {

Json to_reply_json(const UpdateInfo& v);

}  // namespace quarn
