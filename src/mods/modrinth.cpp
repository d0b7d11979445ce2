#include "mods/modrinth.hpp"

#include "core/url.hpp"

namespace quarn {

namespace {

// Finishes the reader, then refuses repeated record keys; `out` is filled by the reader.
// A repeat of a key the record reads makes the answer unreadable, a repeat of any other key is
// ignored like the key itself.
template <class T>
JsonResult<T> checked(const RepeatedKeys& repeats, RecordReader& reader, const Json& v,
                      std::initializer_list<std::string_view> keys, T& out) {
  if (auto read = reader.finish(); !read) return std::unexpected(read.error());
  if (auto ok = repeats.check(v, keys); !ok) return std::unexpected(ok.error());
  return std::move(out);
}

JsonResult<ModrinthHashesLite> read_hashes(const RepeatedKeys& repeats, const Json& v) {
  ModrinthHashesLite h;
  RecordReader r(v, "ModrinthHashesLite");
  r.required("sha1", h.sha1, as_string());
  return checked(repeats, r, v, {"sha1"}, h);
}

JsonResult<ModrinthFileLite> read_file_lite(const RepeatedKeys& repeats, const Json& v) {
  ModrinthFileLite f;
  RecordReader r(v, "ModrinthFileLite");
  r.required("url", f.url, as_string())
      .required("filename", f.filename, as_string())
      .required("primary", f.primary, as_bool())
      .required("hashes", f.hashes,
                Converter<ModrinthHashesLite>([&repeats](const Json& e) { return read_hashes(repeats, e); }))
      .optional("size", f.size, as_u64());
  return checked(repeats, r, v, {"url", "filename", "primary", "hashes", "size"}, f);
}

JsonResult<ModrinthVersionLite> read_version(const RepeatedKeys& repeats, const Json& v) {
  ModrinthVersionLite out;
  RecordReader r(v, "ModrinthVersionLite");
  r.required("id", out.id, as_string())
      .required("project_id", out.project_id, as_string())
      .required("version_number", out.version_number, as_string())
      .required(
          "files", out.files,
          json_list(Converter<ModrinthFileLite>([&repeats](const Json& e) { return read_file_lite(repeats, e); })));
  return checked(repeats, r, v, {"id", "project_id", "version_number", "files"}, out);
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
  auto doc = parse_json_with_repeats(text);
  if (!doc) return std::unexpected(doc.error());
  const RepeatedKeys& repeats = doc->repeated;
  return json_list(Converter<ModrinthVersionLite>([&repeats](const Json& e) { return read_version(repeats, e); }))(
      doc->value);
}

JsonResult<ModrinthProjectLite> parse_modrinth_project(std::string_view text) {
  auto doc = parse_json_with_repeats(text);
  if (!doc) return std::unexpected(doc.error());
  ModrinthProjectLite p;
  RecordReader r(doc->value, "ModrinthProjectLite");
  r.required("title", p.title, as_string()).optional("icon_url", p.icon_url, as_string());
  return checked(doc->repeated, r, doc->value, {"title", "icon_url"}, p);
}

std::string modrinth_versions_url(std::string_view project, std::string_view loader, std::string_view game_version) {
  return std::string(kModrinthApiOrigin) + "/v2/project/" + url_encode(project) +
         "/version?loaders=" + json_array_param(loader) + "&game_versions=" + json_array_param(game_version);
}

std::string modrinth_project_url(std::string_view project_id) {
  return std::string(kModrinthApiOrigin) + "/v2/project/" + url_encode(project_id);
}

Task<Result<HttpResponse>> request_modrinth_versions(HttpClient& http, std::string project, std::string loader,
                                                     std::string game_version, CancelSignalPtr cancel) {
  auto req = catalogue_request(modrinth_versions_url(project, loader, game_version));
  req.cancel = std::move(cancel);
  co_return co_await http.send(std::move(req));
}

Task<Result<HttpResponse>> request_modrinth_versions(HttpClient& http, std::string project, std::string loader,
                                                     std::string game_version) {
  CancelSignalPtr none;
  co_return co_await request_modrinth_versions(http, std::move(project), std::move(loader), std::move(game_version),
                                               std::move(none));
}

Task<Result<std::optional<ModrinthVersionLite>>> fetch_modrinth_versions(HttpClient& http, std::string project,
                                                                         std::string loader, std::string game_version,
                                                                         CancelSignalPtr cancel) {
  auto resp = co_await request_modrinth_versions(http, std::move(project), std::move(loader), std::move(game_version),
                                                 std::move(cancel));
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

Task<Result<std::optional<ModrinthVersionLite>>> fetch_modrinth_versions(HttpClient& http, std::string project,
                                                                         std::string loader, std::string game_version) {
  CancelSignalPtr none;
  co_return co_await fetch_modrinth_versions(http, std::move(project), std::move(loader), std::move(game_version),
                                             std::move(none));
}

Task<Result<ModrinthProjectLite>> fetch_modrinth_project(HttpClient& http, std::string project_id,
                                                         CancelSignalPtr cancel) {
  auto req = catalogue_request(modrinth_project_url(project_id));
  req.cancel = std::move(cancel);
  auto resp = co_await http.send(std::move(req));
  if (!resp) co_return fail(resp.error());
  auto checked_resp = check_status(std::move(*resp));
  if (!checked_resp) co_return fail(checked_resp.error());
  auto project = parse_modrinth_project(checked_resp->body);
  if (!project) co_return fail(unreadable_answer(*checked_resp, project.error()));
  co_return std::move(*project);
}

Task<Result<ModrinthProjectLite>> fetch_modrinth_project(HttpClient& http, std::string project_id) {
  CancelSignalPtr none;
  co_return co_await fetch_modrinth_project(http, std::move(project_id), std::move(none));
}

const ModrinthFileLite* primary_file(const ModrinthVersionLite& version) {
  for (const auto& f : version.files)
    if (f.primary) return &f;
  return nullptr;
}

}  // namespace quarn
