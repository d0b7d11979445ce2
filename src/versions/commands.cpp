#include "versions/list_versions.hpp"

namespace quarn {

Task<Result<std::vector<VersionEntry>>> list_versions(HttpClient& http, bool include_snapshots) {
  auto manifest = co_await fetch_version_manifest(http);
  if (!manifest) co_return fail(manifest.error());
  co_return select_versions(*manifest, include_snapshots);
}

Task<Result<Json>> list_versions_command(AppState& state, bool include_snapshots) {
  auto http = state.http;  // kept alive for the whole request
  auto entries = co_await list_versions(*http, include_snapshots);
  if (!entries) co_return fail(entries.error());
  Json out = Json::array();
  for (const auto& e : *entries) out.push_back(version_entry_to_json(e));
  co_return out;
}

}  // namespace quarn
