#pragma once
// launcher-version.json on the maker's download server: the newest build, where to get it for
// each system and its SHA-1.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

struct Manifest {
  std::string version;
  std::string url;  // the Windows build
  std::optional<std::string> url_linux;
  std::optional<std::string> url_linux_deb;
  std::optional<std::string> notes;
  std::optional<std::string> sha1;  // of the Windows build
  std::optional<std::string> sha1_linux;
  std::optional<std::string> sha1_linux_deb;
};

// "version" and "url" are required strings, the rest strings or null; a repeated key or a
// value of another type refuses the document. Unknown keys are ignored.
JsonResult<Manifest> parse_manifest(std::string_view text);

// The build for this system: its download address and SHA-1 as the manifest gives them.
struct PlatformBuild {
  std::optional<std::string> url;
  std::optional<std::string> sha1;
};
PlatformBuild platform_build(const Manifest& manifest);

// GET <download server>/launcher-version.json. Every failure (connection, status 400–599,
// body, parse) is Http.
Task<Result<Manifest>> fetch_launcher_version(HttpClient& http, std::string download_server);

}  // namespace quarn
