#include "mods/install_mod_args.hpp"

#include "instance/instance.hpp"

namespace quarn {

JsonResult<InstallModArgs> read_install_mod_args(const Json& v) {
  InstallModArgs a;
  RecordReader r(v, "InstallModArgs");
  r.required<std::string>("instance_id", a.instance_id, read_instance_id)
      .required("url", a.url, as_string())
      .required("filename", a.filename, as_string())
      .optional("sha1", a.sha1, as_string())
      .optional("project_id", a.project_id, as_string())
      .optional("version_id", a.version_id, as_string())
      .optional("version_number", a.version_number, as_string())
      .optional("project_title", a.project_title, as_string())
      .optional("icon_url", a.icon_url, as_string())
      .optional("replaces", a.replaces, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return a;
}

}  // namespace quarn
