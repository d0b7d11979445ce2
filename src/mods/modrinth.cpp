#include "mods/modrinth.hpp"

#include "core/url.hpp"

namespace quarn {

namespace {

// With repeated keys allowed the parser lists them; a repeat of a key the record reads makes
// the answer unreadable, a repeat of any other key is ignored like the key itself.
JsonResult<void> refuse_repeated(const Json& object, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) return {};
  auto it = object.find(kRepeatedKeysMarker);
  if (it == object.end()) return {};
  for (const auto& k : *it)
    for (auto key : keys)
      if (k.get_ref<const std::string&>() == key) return std::unexpected("duplicate field `" + std::string(key) + "`");
  return {};
}

// Finishes the reader, then refuses repeated record keys; `out` is filled by the reader.
template <class T>
JsonResult<T> checked(RecordReader& reader, const Json& v, std::initializer_list<std::string_view> keys, T& out) {
  if (auto read = reader.finish(); !read) return std::unexpected(read.error());
  if (auto ok = refuse_repeated(v, keys); !ok) return std::unexpected(ok.error());
  return std::move(out);
}

JsonResult<ModrinthHashesLite> read_hashes(const Json& v) {
  ModrinthHashesLite h;
  RecordReader r(v, "ModrinthHashesLite");
  r.required("sha1", h.sha1, as_string());
  return checked(r, v, {"sha1"}, h);
}

JsonResult<ModrinthFileLite> read_file_lite(const Json& v) {
  ModrinthFileLite f;
  RecordReader r(v, "ModrinthFileLite");
  r.required("url", f.url, as_string())
      .required("filename", f.filename, as_string())
      .required("primary", f.primary, as_bool())
      .required("hashes", f.hashes, Converter<ModrinthHashesLite>(read_hashes));
  return checked(r, v, {"url", "filename", "primary", "hashes"}, f);
}

JsonResult<ModrinthVersionLite> read_version(const Json& v) {
  ModrinthVersionLite out;
  RecordReader r(v, "ModrinthVersionLite");
  r.required("id", out.id, as_string())
      .required("project_id", out.project_id, as_string())
      .required("version_number", out.version_number, as_string())
      .required("files", out.files, json_list(Converter<ModrinthFileLite>(read_file_lite)));
  return checked(r, v, {"id", "project_id", "version_number", "files"}, out);
}

ParseOptions answer_options() {
  ParseOptions o;
  o.allow_repeated_keys = true;
  return o;
}

// The catalogue's values go into the query as JSON strings; anything but the unreserved
// characters is percent-encoded so that a value can never end the string or the parameter.
std::string json_array_param(std::string_view value) { return "[%22" + url_encode(value) + "%22]"; }

HttpRequest catalogue_request(std::string url) {
  HttpRequest req;
  req.url = std::move(url);
  req.headers.push_back({"User-Agent", std::string(MODRINTH_USER_AGENT)});
  return req;
}

}  // namespace

JsonResult<std::vector<ModrinthVersionLite>> parse_modrinth_versions(std::string_view text) {
  auto doc = parse_json(text, answer_options());
  if (!doc) return std::unexpected(doc.error());
  return json_list(Converter<ModrinthVersionLite>(read_version))(*doc);
}

JsonResult<ModrinthProjectLite> parse_modrinth_project(std::string_view text) {
  auto doc = parse_json(text, answer_options());
  if (!doc) return std::unexpected(doc.error());
  ModrinthProjectLite p;
  RecordReader r(*doc, "ModrinthProjectLite");
  r.required("title", p.title, as_string()).optional("icon_url", p.icon_url, as_string());
  return checked(r, *doc, {"title", "icon_url"}, p);
}

std::string modrinth_versions_url(std::string_view project, std::string_view loader, std::string_view game_version) {
  return std::string(kModrinthApiOrigin) + "/v2/project/" + url_encode(project) +
         "/version?loaders=" + json_array_param(loader) + "&game_versions=" + json_array_param(game_version);
}

std::string modrinth_project_url(std::string_view project_id) {
  return std::string(kModrinthApiOrigin) + "/v2/project/" + url_encode(project_id);
}

Task<Result<std::optional<ModrinthVersionLite>>> fetch_modrinth_versions(HttpClient& http, std::string project,
                                                                         std::string loader, std::string game_version) {
  auto req = catalogue_request(modrinth_versions_url(project, loader, game_version));
  auto resp = co_await http.send(std::move(req));
  if (!resp) {
    // A body that broke off is an answer that could not be read, not a missing one.
    if (resp.error().kind == ErrorKind::Http && resp.error().text.starts_with("error reading response body"))
      co_return std::optional<ModrinthVersionLite>{};
    co_return fail(resp.error());
  }
  if (resp->status < 200 || resp->status > 299) co_return std::optional<ModrinthVersionLite>{};
  auto versions = parse_modrinth_versions(resp->body);
  if (!versions || versions->empty()) co_return std::optional<ModrinthVersionLite>{};
  co_return std::optional<ModrinthVersionLite>(std::move(versions->front()));
}

Task<Result<ModrinthProjectLite>> fetch_modrinth_project(HttpClient& http, std::string project_id) {
  auto req = catalogue_request(modrinth_project_url(project_id));
  auto resp = co_await http.send(std::move(req));
  if (!resp) co_return fail(resp.error());
  auto checked_resp = check_status(std::move(*resp));
  if (!checked_resp) co_return fail(checked_resp.error());
  auto project = parse_modrinth_project(checked_resp->body);
  if (!project) co_return fail(AppError::http(decode_error_text(checked_resp->url, project.error())));
  co_return std::move(*project);
}

const ModrinthFileLite* primary_file(const ModrinthVersionLite& version) {
  for (const auto& f : version.files)
    if (f.primary) return &f;
  return nullptr;
}

}  // namespace quarn
