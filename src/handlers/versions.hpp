#pragma once
// The `list_versions` command: the versions the new-instance dialog offers.

#include "app/app_state.hpp"
#include "core/json.hpp"
#include "versions/manifest.hpp"

namespace quarn {

// Needs only the shared HTTP client and takes no lock. The result is the JSON array of the
// kept entries.
Task<Result<Json>> list_versions_command(AppState& state, bool include_snapshots);

}  // namespace quarn
