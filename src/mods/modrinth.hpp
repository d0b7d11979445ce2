#pragma once
// The Modrinth catalogue as the launcher's own installs use it: the versions of one project
// for a loader and game version, and the project's title and icon. Answers are read into
// reduced records; a refused or unreadable versions answer counts as "no version".
//
// The API origin can be pointed elsewhere through launcher-config.json's origin_overrides.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

inline constexpr std::string_view kModrinthApiOrigin = "https://api.modrinth.com";
// Sent as "User-Agent" on the catalogue requests instead of the client's own.
inline constexpr std::string_view MODRINTH_USER_AGENT = "app.quarn.launcher/0.6 (download.quarn.app)";

struct ModrinthHashesLite {
  std::string sha1;
  bool operator==(const ModrinthHashesLite&) const = default;
};

struct ModrinthFileLite {
  std::string url;
  std::string filename;
  bool primary = false;
  ModrinthHashesLite hashes;
  std::optional<std::uint64_t> size;  // bytes, as the catalogue declares them
  bool operator==(const ModrinthFileLite&) const = default;
};

struct ModrinthVersionLite {
  std::string id;
  std::string project_id;
  std::string version_number;
  std::vector<ModrinthFileLite> files;
  bool operator==(const ModrinthVersionLite&) const = default;
};

struct ModrinthProjectLite {
  std::string title;
  std::optional<std::string> icon_url;
  bool operator==(const ModrinthProjectLite&) const = default;
};

// The readers of the two answers. A record key given twice, a missing required key or a value
// of the wrong type (null included) refuses the whole answer.
JsonResult<std::vector<ModrinthVersionLite>> parse_modrinth_versions(std::string_view text);
JsonResult<ModrinthProjectLite> parse_modrinth_project(std::string_view text);

// "<origin>/v2/project/<project>/version?loaders=[%22<loader>%22]&game_versions=[%22<game>%22]",
// the project percent-encoded as one path segment.
std::string modrinth_versions_url(std::string_view project, std::string_view loader, std::string_view game_version);
std::string modrinth_project_url(std::string_view project_id);

// The catalogue's versions answer as it came, whatever its status: for a caller that tells a
// refusal from an empty list. Fails only when no answer arrives (Http).
Task<Result<HttpResponse>> request_modrinth_versions(HttpClient& http, std::string project, std::string loader,
                                                     std::string game_version);

// The first version the catalogue lists, or nothing when it lists none, refuses the request
// (any status outside 200–299) or sends something unreadable. Fails only when no answer
// arrives (Http).
Task<Result<std::optional<ModrinthVersionLite>>> fetch_modrinth_versions(HttpClient& http, std::string project,
                                                                         std::string loader, std::string game_version);

// Any failure (transport, status 400–599, unreadable answer) is Http.
Task<Result<ModrinthProjectLite>> fetch_modrinth_project(HttpClient& http, std::string project_id);

// The three requests above for a job that may be cancelled: once `cancel` is, the request ends at
// once with download_cancelled().
Task<Result<HttpResponse>> request_modrinth_versions(HttpClient& http, std::string project, std::string loader,
                                                     std::string game_version, CancelSignalPtr cancel);
Task<Result<std::optional<ModrinthVersionLite>>> fetch_modrinth_versions(HttpClient& http, std::string project,
                                                                         std::string loader, std::string game_version,
                                                                         CancelSignalPtr cancel);
Task<Result<ModrinthProjectLite>> fetch_modrinth_project(HttpClient& http, std::string project_id,
                                                         CancelSignalPtr cancel);

// The first file marked primary, in the answer's order; no fallback.
const ModrinthFileLite* primary_file(const ModrinthVersionLite& version);

}  // namespace quarn
