#include "versions/manifest.hpp"

#include <array>

#include "versions/document.hpp"
#include "versions/endpoints.hpp"

namespace quarn {

using namespace versions_detail;

namespace {

constexpr std::array<std::string_view, 4> kTypeNames = {"release", "snapshot", "old_beta", "old_alpha"};

JsonResult<VersionType> read_type(const Json& v) {
  auto i = json_variant(v, kTypeNames);
  if (!i) return std::unexpected(i.error());
  return static_cast<VersionType>(*i);
}

JsonResult<VersionEntry> read_entry(const RepeatedKeys& rk, const Json& v) {
  VersionEntry out;
  if (auto r = check_repeats(rk, v, {"id", "type", "url", "time", "releaseTime", "sha1"}); !r)
    return std::unexpected(r.error());
  Converter<std::string> text = json_string;
  RecordReader rr(v, "VersionEntry");
  rr.required("id", out.id, at_key("id", text))
      .required<VersionType>("type", out.type, at_key<VersionType>("type", read_type))
      .required("url", out.url, at_key("url", text))
      .defaulted("time", out.time, at_key("time", text), std::string())
      .defaulted("releaseTime", out.release_time, at_key("releaseTime", text), std::string())
      .required("sha1", out.sha1, at_key("sha1", text));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<LatestVersions> read_latest(const RepeatedKeys& rk, const Json& v) {
  LatestVersions out;
  if (auto r = check_repeats(rk, v, {"release", "snapshot"}); !r) return std::unexpected(r.error());
  Converter<std::string> text = json_string;
  RecordReader rr(v, "LatestVersions");
  rr.required("release", out.release, at_key("release", text))
      .required("snapshot", out.snapshot, at_key("snapshot", text));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace

std::string_view version_type_name(VersionType type) { return kTypeNames[static_cast<std::size_t>(type)]; }

JsonResult<VersionManifest> parse_version_manifest(std::string_view text) {
  auto doc = parse_published_json(text);
  if (!doc) return std::unexpected(doc.error());
  VersionManifest out;
  const RepeatedKeys& rk = doc->repeated;
  if (auto r = check_repeats(rk, doc->value, {"latest", "versions"}); !r) return std::unexpected(r.error());
  RecordReader rr(doc->value, "VersionManifest");
  rr.required<LatestVersions>("latest", out.latest, at_key<LatestVersions>("latest", with(rk, read_latest)))
      .required<std::vector<VersionEntry>>("versions", out.versions,
                                           at_key("versions", list_of<VersionEntry>(with(rk, read_entry))));
  if (auto r = rr.finish(); !r) return std::unexpected(located(r.error()));
  return out;
}

Task<Result<VersionManifest>> fetch_version_manifest(HttpClient& http) {
  auto response = co_await http.get(endpoints::version_manifest_url());
  if (!response) co_return fail(response.error());
  auto ok = check_status(std::move(*response));
  if (!ok) co_return fail(ok.error());
  auto manifest = parse_version_manifest(ok->body);
  if (!manifest) co_return fail(unreadable_answer(*ok, manifest.error()));
  co_return std::move(*manifest);
}

std::vector<VersionEntry> select_versions(const VersionManifest& manifest, bool include_snapshots) {
  std::vector<VersionEntry> out;
  for (const auto& e : manifest.versions)
    if (e.type == VersionType::Release || (include_snapshots && e.type == VersionType::Snapshot)) out.push_back(e);
  return out;
}

Json version_entry_to_json(const VersionEntry& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["type"] = std::string(version_type_name(e.type));
  j["url"] = e.url;
  j["time"] = e.time;
  j["releaseTime"] = e.release_time;
  j["sha1"] = e.sha1;
  return j;
}

Task<Result<std::vector<VersionEntry>>> list_versions(HttpClient& http, bool include_snapshots) {
  auto manifest = co_await fetch_version_manifest(http);
  if (!manifest) co_return fail(manifest.error());
  co_return select_versions(*manifest, include_snapshots);
}

}  // namespace quarn
