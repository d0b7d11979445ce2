#pragma once
// launcher-config.json: an optional, read-only file in the data root that points the outside
// services somewhere else (tests, mirrors). The launcher never writes it.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace quarn {

struct LauncherConfig {
  std::map<std::string, std::string> origin_overrides;
  std::optional<std::filesystem::path> extra_ca_file;
  // The whole document, so that each subsystem can read its own keys.
  Json raw = Json::object();
};

// Absent file: the defaults. A file that cannot be read or is invalid: an error text that names
// the file; start-up ends with it.
std::expected<LauncherConfig, std::string> load_launcher_config(const std::filesystem::path& root);

}  // namespace quarn
