#pragma once
// `args` of install_modpack: the pack file to install as a new instance, with its catalogue entry.

#include <optional>
#include <string>

#include "core/json.hpp"

namespace quarn {

struct InstallModpackArgs {
  std::string mrpack_url;
  std::string project_id;
  std::string version_id;
  std::string version_number;
  std::optional<std::string> name;
  std::optional<std::string> icon_url;

  bool operator==(const InstallModpackArgs&) const = default;
};

JsonResult<InstallModpackArgs> read_install_modpack_args(const Json& v);

}  // namespace quarn
