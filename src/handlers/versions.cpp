#include "handlers/versions.hpp"

namespace quarn {

Task<Result<Json>> list_versions_command(AppState& state, bool include_snapshots) {
  auto http = state.http;  // kept alive for the whole request
  auto entries = co_await list_versions(*http, include_snapshots);
  if (!entries) co_return fail(entries.error());
  Json out = Json::array();
  for (const auto& e : *entries) out.push_back(version_entry_to_json(e));
  co_return out;
}

}  // namespace quarn
