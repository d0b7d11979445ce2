#pragma once
// launcher-config.json: an optional, read-only file in the data root that points the outside
// services somewhere else (tests, mirrors). The launcher never writes it.

#include <expected>
#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "archive/archive_limits.hpp"
#include "core/json.hpp"

namespace quarn {

// Every key the launcher reads is a typed field here: a value of the wrong type stops start-up
// with a text naming the key, as an invalid file does. A key given as null counts as absent.
// Keys the launcher does not know are ignored.
struct LauncherConfig {
  std::map<std::string, std::string> origin_overrides;
  std::optional<std::filesystem::path> extra_ca_file;
  // The maker's download server (origin and optional path, trailing slashes removed) and the
  // SHA-1 of the client mod it serves.
  std::optional<std::string> download_server;
  std::optional<std::string> client_mod_sha1;
  // The code that opens the tuning page.
  std::optional<std::string> tuning_access_code;
  // Another program to show folders with (tests record its call); never empty.
  std::optional<std::filesystem::path> folder_opener;
  // Bounds for every archive the launcher reads (installer jars, modpacks): "archive_limits".
  ArchiveLimits archive_limits;
  // "max_body_bytes": the largest response kept whole in memory (documents, sign-in answers).
  std::optional<std::uint64_t> max_body_bytes;
};

// Absent file: the defaults. A file that cannot be read or is invalid: an error text that names
// the file (and the key, for a value of the wrong type); start-up ends with it.
std::expected<LauncherConfig, std::string> load_launcher_config(const std::filesystem::path& root);

}  // namespace quarn
