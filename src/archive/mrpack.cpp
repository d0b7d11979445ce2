#include "archive/mrpack.hpp"

#include <array>

#include <fmt/format.h>

#include "archive/zip_reader.hpp"

namespace quarn {

namespace {

constexpr std::string_view kManifest = "modrinth.index.json";
// The override folders, in the order they are applied.
constexpr std::string_view kOverrideFolders[] = {"overrides/", "client-overrides/"};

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
  if (auto r = repeats.check(v, {"path", "hashes", "downloads", "env", "fileSize"}); !r)
    return std::unexpected(r.error());
  RecordReader rr(v, "ModpackFile");
  rr.required("path", out.path, as_string())
      .required<ModpackHashes>("hashes", out.hashes, with(repeats, read_hashes))
      .required("downloads", out.downloads, json_list(as_string()))
      .optional<ModpackEnv>("env", out.env, with(repeats, read_env))
      .optional("fileSize", out.file_size, as_u64());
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

Result<Mrpack> read_mrpack(zip::Archive& archive, const ArchiveLimits& limits) {
  Mrpack out;
  auto manifest_entry = archive.find(kManifest);
  if (!manifest_entry)
    return fail(
        AppError::with_cause(Cause::PackInvalid, "mrpack: missing modrinth.index.json", std::string(kManifest)));
  auto manifest = archive.read_document(*manifest_entry);
  if (!manifest) return fail(manifest.error());
  auto index = parse_modpack_index(*manifest);
  if (!index) {
    // The pack's own index, not a document of the launcher.
    AppError e = AppError::json(index.error());
    e.cause = Cause::PackInvalid;
    e.path = std::string(kManifest);
    return fail(std::move(e));
  }
  out.index = std::move(*index);
  std::uint64_t override_bytes = 0;
  for (std::string_view folder : kOverrideFolders) {
    for (std::size_t i = 0; i < archive.size(); ++i) {
      const zip::Entry& entry = archive.entry(i);
      if (!entry.name.starts_with(folder) || entry.is_directory()) continue;
      // Checked on the declared sizes before anything is read; the reads hold the data to them.
      override_bytes += entry.uncompressed_size;
      if (override_bytes > limits.max_overrides_bytes) {
        AppError e = AppError::zip(
            fmt::format("override files of the pack exceed the limit of {} bytes", limits.max_overrides_bytes));
        e.cause = Cause::ArchiveTooLarge;
        return fail(std::move(e));
      }
      // Opened once here, so that an entry that cannot be read fails the pack before any download.
      if (auto opened = archive.open(i); !opened) return fail(opened.error());
      out.overrides.push_back(ModpackOverride{entry.name.substr(folder.size()), i, entry.uncompressed_size});
    }
  }
  return out;
}

Status read_override(zip::Archive& archive, const ModpackOverride& file, const OverrideSink& write) {
  auto stream = archive.open(file.entry);
  if (!stream) return fail(stream.error());
  std::array<std::byte, 1 << 16> buf;
  for (;;) {
    auto n = stream->read(buf);
    if (!n) return fail(n.error());
    if (*n == 0) return {};
    if (auto w = write(std::span<const std::byte>(buf.data(), *n)); !w) return w;
  }
}

}  // namespace quarn
