#pragma once
// `args` of install_mod: a mod file to put into an instance, with what the catalogue knows of it.

#include <optional>
#include <string>

#include "core/json.hpp"

namespace quarn {

struct InstallModArgs {
  std::string instance_id;
  std::string url;
  std::string filename;
  std::optional<std::string> sha1;
  std::optional<std::string> project_id;
  std::optional<std::string> version_id;
  std::optional<std::string> version_number;
  std::optional<std::string> project_title;
  std::optional<std::string> icon_url;
  // The listed file name of an installed mod that this file updates (see update_mod).
  std::optional<std::string> replaces;

  bool operator==(const InstallModArgs&) const = default;
};

JsonResult<InstallModArgs> read_install_mod_args(const Json& v);

}  // namespace quarn
