#include "loader/meta_install.hpp"

#include <fmt/format.h>

#include "core/keyed_lock.hpp"
#include "core/paths.hpp"
#include "core/url.hpp"
#include "loader/library_downloads.hpp"
#include "loader/maven.hpp"
#include "versions/install/install_lock.hpp"
#include "versions/libraries.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

std::string record(const MetaLoaderKind& kind, std::string_view what) {
  return fmt::format("{}{}", kind.record_prefix, what);
}

JsonResult<Json> any_value(const Json& v) { return v; }

JsonResult<MetaLoaderEntry> read_entry(const MetaLoaderKind& kind, const Json& v) {
  MetaLoaderEntry out;
  RecordReader rr(v, record(kind, "LoaderEntry"));
  rr.required("version", out.version, Converter<std::string>(json_string));
  if (kind.entries_have_stable) rr.required("stable", out.stable, Converter<bool>(json_bool));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<MetaLibrary> read_library(const MetaLoaderKind& kind, const Json& v) {
  MetaLibrary out;
  Converter<std::string> str = json_string;
  RecordReader rr(v, record(kind, "Lib"));
  rr.required("name", out.name, str).optional("url", out.url, str).optional("sha1", out.sha1, str);
  rr.optional("size", out.size, as_u64());
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

JsonResult<MetaArgs> read_args(const MetaLoaderKind& kind, const Json& v) {
  MetaArgs out;
  Converter<Json> any = any_value;
  RecordReader rr(v, record(kind, "Args"));
  rr.defaulted<std::vector<Json>>("game", out.game, json_list(any), {})
      .defaulted<std::vector<Json>>("jvm", out.jvm, json_list(any), {});
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

std::string loader_dir_name(const MetaLoaderKind& kind, std::string_view version_id) {
  return std::string(version_id) + std::string(kind.dir_suffix);
}

// The body of a GET as text, with every failure as Http.
Task<Result<HttpResponse>> fetch_document(HttpClient& http, std::string url) {
  auto response = co_await http.get(std::move(url));
  if (!response) co_return fail(response.error());
  co_return check_status(std::move(*response));
}

// The loader's service knows no such game version: it answers the profile of a build with 404
// (Fabric says 400). That is no missing file but no build for this version.
AppError no_build_for(const std::string& version_id, AppError error) {
  if (failure_cause(error) != Cause::HttpStatus || (error.status != 404 && error.status != 400)) return error;
  error.cause = Cause::LoaderBuildMissing;
  error.subject = version_id;
  return error;
}

Task<Result<LoaderProfile>> install_fresh(const MetaLoaderKind& kind, std::shared_ptr<HttpClient> http,
                                          const fs::path& root, const std::string& version_id,
                                          const fs::path& profile_file, const ProgressReporter& reporter) {
  auto meta_stage = fmt::format("{}-meta", kind.stage_prefix);
  auto libs_stage = fmt::format("{}-libs", kind.stage_prefix);
  reporter.emit_progress(meta_stage, 0, 1);

  auto list_url = fmt::format("{}{}", kind.meta_origin, kind.meta_path);
  auto list_doc = co_await fetch_document(*http, list_url);
  if (!list_doc) co_return fail(list_doc.error());
  auto list = parse_loader_list(kind, list_doc->body);
  if (!list) co_return fail(unreadable_answer(*list_doc, list.error()));

  auto chosen = kind.choose_version(*list);
  if (!chosen)
    co_return fail(
        service_failure_at(Cause::LoaderBuildMissing, list_url, AppError::other(std::string(kind.no_stable_text))));

  auto profile_url = fmt::format("{}{}/{}/{}/profile/json", kind.meta_origin, kind.meta_path, url_encode(version_id),
                                 url_encode(*chosen));
  auto profile_doc = co_await fetch_document(*http, profile_url);
  if (!profile_doc) co_return fail(no_build_for(version_id, profile_doc.error()));
  auto launch = parse_launch_profile(kind, profile_doc->body);
  if (!launch) co_return fail(unreadable_answer(*profile_doc, launch.error()));
  reporter.emit_progress(meta_stage, 1, 1);

  auto main_class = choose_main_class(kind, launch->main_class);
  // Anything else would reach the JVM as an option or an argument file.
  if (!is_valid_main_class(main_class))
    co_return fail(unreadable_answer_at(profile_url, AppError::other("unsafe main class: " + main_class)));

  // Every address and file is checked before the first download starts.
  auto libraries = libraries_dir(root);
  LibraryDownloadSet set(http);
  for (const auto& lib : launch->libraries) {
    auto where = maven_library_url(lib.name, lib.url, kind.default_repository);
    if (!where) co_return fail(where.error());
    auto target = library_file(libraries, where->first);
    if (!target) co_return fail(target.error());
    if (auto usable = http->resolve_url(where->second); !usable) co_return fail(usable.error());
    LoaderLibraryDownload entry;
    entry.url = std::move(where->second);
    entry.path = std::move(*target);
    entry.sha1 = lib.sha1;
    entry.size = lib.size;
    entry.entry_name = library_key(lib.name);
    set.push(std::move(entry));
  }

  LoaderProfile profile;
  profile.loader_version = std::move(*chosen);
  profile.main_class = std::move(main_class);
  const std::uint64_t total = launch->libraries.size();
  std::uint64_t done = 0;
  for (;;) {
    auto next = co_await set.next_completion();
    if (!next) break;
    if (!*next) {
      auto error = next->error();
      // Nothing of this install may still be writing once the launch has answered.
      co_await set.settle();
      co_return fail(std::move(error));
    }
    profile.library_entries.emplace_back(std::move((*next)->entry_name), std::move((*next)->path));
    report_counted(reporter, libs_stage, ++done, total, 2);
  }
  if (launch->arguments) {
    profile.extra_game_args = collect_string_args(launch->arguments->game);
    profile.extra_jvm_args = collect_string_args(launch->arguments->jvm);
  }
  co_await store_loader_profile(profile_file, profile);
  co_return profile;
}

}  // namespace

JsonResult<std::vector<MetaLoaderEntry>> parse_loader_list(const MetaLoaderKind& kind, std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  Converter<MetaLoaderEntry> entry = [&kind](const Json& v) { return read_entry(kind, v); };
  return json_list(entry)(*doc);
}

JsonResult<MetaProfile> parse_launch_profile(const MetaLoaderKind& kind, std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  MetaProfile out;
  Converter<MetaLibrary> lib = [&kind](const Json& v) { return read_library(kind, v); };
  Converter<MetaArgs> args = [&kind](const Json& v) { return read_args(kind, v); };
  Converter<Json> any = any_value;
  RecordReader rr(*doc, record(kind, "Profile"));
  rr.required("mainClass", out.main_class, any)
      .defaulted<std::vector<MetaLibrary>>("libraries", out.libraries, json_list(lib), {})
      .optional("arguments", out.arguments, args);
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return out;
}

std::vector<std::string> collect_string_args(const std::vector<Json>& values) {
  std::vector<std::string> out;
  for (const auto& v : values)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

std::string choose_main_class(const MetaLoaderKind& kind, const Json& main_class) {
  if (main_class.is_string()) return main_class.get<std::string>();
  if (main_class.is_object()) {
    auto client = main_class.find("client");
    if (client != main_class.end() && client->is_string()) return client->get<std::string>();
  }
  return std::string(kind.default_main_class);
}

Task<Result<LoaderProfile>> install_meta_loader(const MetaLoaderKind& kind, std::shared_ptr<HttpClient> http,
                                                fs::path root, std::string version_id, ProgressReporter reporter) {
  auto dir_name = loader_dir_name(kind, version_id);
  if (!is_plain_name(version_id) || !is_plain_name(dir_name))
    co_return fail(AppError::other(Cause::UnsafePath, "unsafe path: " + dir_name));
  auto dir = root / "versions" / path_from_utf8(dir_name);
  auto profile_file = dir / std::string(kind.profile_file);

  // One install per loader folder at a time; a second launch waits and then finds it ready.
  auto lock = co_await lock_install(path_lock_key(dir));
  if (auto stored = co_await read_stored_profile(profile_file)) {
    reporter.emit_stage_progress(fmt::format("{}-ready", kind.stage_prefix), 1);
    co_return std::move(*stored);
  }
  auto installed = co_await install_fresh(kind, std::move(http), root, version_id, profile_file, reporter);
  co_return installed;
}

}  // namespace quarn
