#include "archive/mrpack.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "archive/zip_reader.hpp"

namespace quarn {

namespace {

constexpr std::string_view kManifest = "modrinth.index.json";
constexpr std::string_view kOverrides = "overrides/";

// Documents may repeat keys that no record names (they are ignored, like any unknown key); a
// key that a record names may appear once.
template <class T>
Converter<T> with(const RepeatedKeys& repeats, JsonResult<T> (*read)(const RepeatedKeys&, const Json&)) {
  return [&repeats, read](const Json& v) { return read(repeats, v); };
}

JsonResult<ModpackHashes> read_hashes(const RepeatedKeys& repeats, const Json& v) {
  ModpackHashes out;
  if (auto r = repeats.check(v, {"sha1", "sha512"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "ModpackHashes");
  rr.required("sha1", out.sha1, as_string()).optional("sha512", out.sha512, as_string());
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<ModpackEnv> read_env(const RepeatedKeys& repeats, const Json& v) {
  ModpackEnv out;
  if (auto r = repeats.check(v, {"client", "server"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "ModpackEnv");
  rr.optional("client", out.client, as_string()).optional("server", out.server, as_string());
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<ModpackFile> read_file(const RepeatedKeys& repeats, const Json& v) {
  ModpackFile out;
  if (auto r = repeats.check(v, {"path", "hashes", "downloads", "env"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "ModpackFile");
  rr.required("path", out.path, as_string())
      .required<ModpackHashes>("hashes", out.hashes, with(repeats, read_hashes))
      .required("downloads", out.downloads, json_list(as_string()))
      .optional<ModpackEnv>("env", out.env, with(repeats, read_env));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

// An object of texts; a repeated key keeps its last value, as a map does.
JsonResult<std::map<std::string, std::string>> read_dependencies(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : v.items()) {
    auto text = json_string(value);
    if (!text) return std::unexpected(text.error());
    out[key] = std::move(*text);
  }
  return out;
}

JsonResult<ModpackIndex> read_index(const RepeatedKeys& repeats, const Json& v) {
  ModpackIndex out;
  if (auto r = repeats.check(v, {"formatVersion", "versionId", "name", "summary", "files", "dependencies"}); !r)
    return std::unexpected(r.error());
  RecordReader rr(v, "ModpackIndex");
  rr.required("formatVersion", out.format_version, as_u32())
      .required("versionId", out.version_id, as_string())
      .required("name", out.name, as_string())
      .optional("summary", out.summary, as_string())
      .required("files", out.files, json_list<ModpackFile>(with(repeats, read_file)))
      .required<std::map<std::string, std::string>>("dependencies", out.dependencies, read_dependencies);
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace

JsonResult<ModpackIndex> parse_modpack_index(std::string_view text) {
  auto doc = parse_json_with_repeats(text);
  if (!doc) return std::unexpected(doc.error());
  return read_index(doc->repeated, doc->value);
}

Result<Mrpack> read_mrpack(std::string_view bytes, const ArchiveLimits& limits) {
  auto archive = zip::Archive::open_memory(bytes, limits.zip);
  if (!archive) return fail(archive.error());
  Mrpack out;
  std::optional<std::string> manifest;
  std::uint64_t override_bytes = 0;
  for (std::size_t i = 0; i < archive->size(); ++i) {
    auto stream = archive->open(i);
    if (!stream) return fail(stream.error());
    const std::string& name = archive->entry(i).name;
    if (name == kManifest) {
      auto data = stream->read_all();
      if (!data) return fail(data.error());
      manifest = std::move(*data);
    } else if (name.starts_with(kOverrides)) {
      std::string rest = name.substr(kOverrides.size());
      if (rest.empty() || name.ends_with('/')) continue;
      // Checked on the declared size before anything is read; the read holds the data to it.
      override_bytes += archive->entry(i).uncompressed_size;
      if (override_bytes > limits.max_overrides_bytes)
        return fail(AppError::zip(fmt::format("override files of the pack exceed the limit of {} bytes",
                                              limits.max_overrides_bytes)));
      auto data = stream->read_all();
      if (!data) return fail(data.error());
      out.overrides.push_back(ModpackOverride{std::move(rest), std::move(*data)});
    }
  }
  if (!manifest) return fail(AppError::other("mrpack: missing modrinth.index.json"));
  auto index = parse_modpack_index(*manifest);
  if (!index) return fail(AppError::json(index.error()));
  out.index = std::move(*index);
  return out;
}

}  // namespace quarn
