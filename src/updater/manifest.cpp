#include "updater/manifest.hpp"

#include "platform/self_update.hpp"

namespace quarn {

JsonResult<Manifest> parse_manifest(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return std::unexpected(invalid_type(*doc, "struct Manifest"));
  Manifest m;
  RecordReader r(*doc, "Manifest");
  r.required("version", m.version, as_string())
      .required("url", m.url, as_string())
      .optional("url_linux", m.url_linux, as_string())
      .optional("url_linux_deb", m.url_linux_deb, as_string())
      .optional("notes", m.notes, as_string())
      .optional("sha1", m.sha1, as_string())
      .optional("sha1_linux", m.sha1_linux, as_string())
      .optional("sha1_linux_deb", m.sha1_linux_deb, as_string());
  if (auto done = r.finish(); !done) return std::unexpected(done.error());
  return m;
}

PlatformBuild platform_build(const Manifest& m) {
  std::string_view url_key = platform::update_manifest_keys.url;
  if (url_key == "url_linux") return {m.url_linux, m.sha1_linux};
  return {m.url, m.sha1};
}

Task<Result<Manifest>> fetch_launcher_version(HttpClient& http, std::string download_server) {
  while (download_server.ends_with('/')) download_server.pop_back();
  auto response = co_await http.get(download_server + "/launcher-version.json");
  if (!response) co_return fail(response.error());
  auto checked = check_status(std::move(*response));
  if (!checked) co_return fail(checked.error());
  auto manifest = parse_manifest(checked->body);
  if (!manifest) co_return fail(unreadable_answer(*checked, manifest.error()));
  co_return std::move(*manifest);
}

}  // namespace quarn
