#include "versions/meta.hpp"

#include "versions/document.hpp"

namespace quarn {

using namespace versions_detail;

namespace {

Converter<std::string> text() { return json_string; }
Converter<std::uint64_t> size() { return json_u64; }

// A free-form map: any JSON object, held as it is.
JsonResult<Json> read_map(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  return v;
}

JsonResult<Json> read_any(const Json& v) { return v; }

JsonResult<Download> read_download(const RepeatedKeys& rk, const Json& v) {
  Download out;
  if (auto r = check_repeats(rk, v, {"url", "sha1", "size"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "Download");
  rr.required("url", out.url, at_key("url", text()))
      .required("sha1", out.sha1, at_key("sha1", text()))
      .required("size", out.size, at_key("size", size()));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<Downloads> read_downloads(const RepeatedKeys& rk, const Json& v) {
  Downloads out;
  if (auto r = check_repeats(rk, v, {"client"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "Downloads");
  rr.required<Download>("client", out.client, at_key<Download>("client", with(rk, read_download)));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<Artifact> read_artifact(const RepeatedKeys& rk, const Json& v) {
  Artifact out;
  if (auto r = check_repeats(rk, v, {"path", "url", "sha1", "size"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "Artifact");
  rr.required("path", out.path, at_key("path", text()))
      .required("url", out.url, at_key("url", text()))
      .required("sha1", out.sha1, at_key("sha1", text()))
      .required("size", out.size, at_key("size", size()));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<LibraryDownloads> read_library_downloads(const RepeatedKeys& rk, const Json& v) {
  LibraryDownloads out;
  if (auto r = check_repeats(rk, v, {"artifact", "classifiers"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "LibraryDownloads");
  rr.optional<Artifact>("artifact", out.artifact, at_key<Artifact>("artifact", with(rk, read_artifact)))
      .optional<Json>("classifiers", out.classifiers, at_key<Json>("classifiers", read_map));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<RuleOs> read_rule_os(const RepeatedKeys& rk, const Json& v) {
  RuleOs out;
  if (auto r = check_repeats(rk, v, {"name", "arch", "version"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "RuleOs");
  rr.optional("name", out.name, at_key("name", text()))
      .optional("arch", out.arch, at_key("arch", text()))
      .optional("version", out.version, at_key("version", text()));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<Rule> read_rule(const RepeatedKeys& rk, const Json& v) {
  Rule out;
  if (auto r = check_repeats(rk, v, {"action", "os"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "Rule");
  rr.required("action", out.action, at_key("action", text()))
      .optional<RuleOs>("os", out.os, at_key<RuleOs>("os", with(rk, read_rule_os)));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<Library> read_library(const RepeatedKeys& rk, const Json& v) {
  Library out;
  if (auto r = check_repeats(rk, v, {"name", "downloads", "rules", "natives"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "Library");
  rr.required("name", out.name, at_key("name", text()))
      .optional<LibraryDownloads>("downloads", out.downloads,
                                  at_key<LibraryDownloads>("downloads", with(rk, read_library_downloads)))
      .optional<std::vector<Rule>>("rules", out.rules, at_key("rules", list_of<Rule>(with(rk, read_rule))))
      .optional<Json>("natives", out.natives, at_key<Json>("natives", read_map));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<Arguments> read_arguments(const RepeatedKeys& rk, const Json& v) {
  Arguments out;
  if (auto r = check_repeats(rk, v, {"game", "jvm"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "Arguments");
  // A missing list is empty; null is refused like any other value that is not an array.
  rr.defaulted<std::vector<Json>>("game", out.game, at_key("game", list_of<Json>(read_any)), {})
      .defaulted<std::vector<Json>>("jvm", out.jvm, at_key("jvm", list_of<Json>(read_any)), {});
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<AssetIndexRef> read_asset_index_ref(const RepeatedKeys& rk, const Json& v) {
  AssetIndexRef out;
  if (auto r = check_repeats(rk, v, {"id", "url", "sha1", "size", "totalSize"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "AssetIndexRef");
  rr.required("id", out.id, at_key("id", text()))
      .required("url", out.url, at_key("url", text()))
      .required("sha1", out.sha1, at_key("sha1", text()))
      .required("size", out.size, at_key("size", size()))
      .required("totalSize", out.total_size, at_key("totalSize", size()));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<JavaVersionRef> read_java_version_ref(const RepeatedKeys& rk, const Json& v) {
  JavaVersionRef out;
  if (auto r = check_repeats(rk, v, {"component", "majorVersion"}); !r) return std::unexpected(r.error());
  RecordReader rr(v, "JavaVersionRef");
  rr.required("component", out.component, at_key("component", text()))
      .required<std::uint32_t>("majorVersion", out.major_version, at_key<std::uint32_t>("majorVersion", json_u32));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<VersionMeta> read_version_meta(const RepeatedKeys& rk, const Json& v) {
  VersionMeta out;
  if (auto r = check_repeats(rk, v,
                             {"id", "mainClass", "minecraftArguments", "arguments", "downloads", "libraries",
                              "assetIndex", "assets", "javaVersion", "type"});
      !r)
    return std::unexpected(r.error());
  RecordReader rr(v, "VersionMeta");
  rr.required("id", out.id, at_key("id", text()))
      .required("mainClass", out.main_class, at_key("mainClass", text()))
      .optional("minecraftArguments", out.minecraft_arguments, at_key("minecraftArguments", text()))
      .optional<Arguments>("arguments", out.arguments, at_key<Arguments>("arguments", with(rk, read_arguments)))
      .required<Downloads>("downloads", out.downloads, at_key<Downloads>("downloads", with(rk, read_downloads)))
      .required<std::vector<Library>>("libraries", out.libraries,
                                      at_key("libraries", list_of<Library>(with(rk, read_library))))
      .required<AssetIndexRef>("assetIndex", out.asset_index,
                               at_key<AssetIndexRef>("assetIndex", with(rk, read_asset_index_ref)))
      .optional("assets", out.assets, at_key("assets", text()))
      .optional<JavaVersionRef>("javaVersion", out.java_version,
                                at_key<JavaVersionRef>("javaVersion", with(rk, read_java_version_ref)))
      .required("type", out.type, at_key("type", text()));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace

JsonResult<VersionMeta> parse_version_meta(std::string_view text) {
  auto doc = parse_published_json(text);
  if (!doc) return std::unexpected(doc.error());
  auto meta = read_version_meta(doc->repeated, doc->value);
  if (!meta) return std::unexpected(located(meta.error()));
  return meta;
}

JavaVersionRef required_java(const VersionMeta& meta) {
  if (meta.java_version) return *meta.java_version;
  return JavaVersionRef{"java-runtime-delta", 21};
}

}  // namespace quarn
