#include "modpack/install_modpack_args.hpp"

namespace quarn {

JsonResult<InstallModpackArgs> read_install_modpack_args(const Json& v) {
  InstallModpackArgs a;
  RecordReader r(v, "InstallModpackArgs");
  r.required("mrpack_url", a.mrpack_url, as_string())
      .required("project_id", a.project_id, as_string())
      .required("version_id", a.version_id, as_string())
      .required("version_number", a.version_number, as_string())
      .optional("name", a.name, as_string())
      .optional("icon_url", a.icon_url, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return a;
}

}  // namespace quarn
