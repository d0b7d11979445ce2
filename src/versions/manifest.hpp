#pragma once
// The version manifest: which game versions exist. Downloaded and parsed anew on every call;
// nothing of it is kept.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

enum class VersionType { Release, Snapshot, OldBeta, OldAlpha };

// "release", "snapshot", "old_beta", "old_alpha".
std::string_view version_type_name(VersionType type);

struct VersionEntry {
  std::string id;
  VersionType type = VersionType::Release;
  std::string url;           // the version description
  std::string time;          // as published; "" when absent
  std::string release_time;  // as published; "" when absent
  std::string sha1;          // of the version description
};

struct LatestVersions {
  std::string release;
  std::string snapshot;
};

struct VersionManifest {
  LatestVersions latest;
  std::vector<VersionEntry> versions;  // in the order of the document
};

// Any refusal (also one unknown `type` in any entry) refuses the whole document.
JsonResult<VersionManifest> parse_version_manifest(std::string_view text);

// GET of the manifest through the shared client. Every failure, a document that does not parse
// included, is Http.
Task<Result<VersionManifest>> fetch_version_manifest(HttpClient& http);

// Releases, plus snapshots when asked for, in document order; old betas and alphas never.
std::vector<VersionEntry> select_versions(const VersionManifest& manifest, bool include_snapshots);

// Fetches the manifest and keeps releases (and snapshots when asked), in document order.
Task<Result<std::vector<VersionEntry>>> list_versions(HttpClient& http, bool include_snapshots);

// {"id","type","url","time","releaseTime","sha1"}, every value a string.
Json version_entry_to_json(const VersionEntry& entry);

}  // namespace quarn
