#include "loader/modded/build_choice.hpp"

#include <fmt/format.h>

#include "core/keyed_lock.hpp"
#include "core/paths.hpp"
#include "core/url.hpp"
#include "loader/endpoints.hpp"
#include "loader/modded/install_modded.hpp"
#include "versions/install/install_lock.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

JsonResult<std::map<std::string, std::string>> read_promos(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : v.items()) {
    auto text = json_string(value);
    if (!text) return std::unexpected(text.error());
    out[key] = *text;
  }
  return out;
}

struct ModdedKind {
  std::string_view name;  // "forge"
  std::string_view dir_suffix;
};

Task<Result<HttpResponse>> fetch(HttpClient& http, std::string url) {
  auto response = co_await http.get(std::move(url));
  if (!response) co_return fail(response.error());
  co_return check_status(std::move(*response));
}

// The ready check, then (without a ready profile) the build choice and the installer run; one
// install per loader folder at a time.
template <class Choose>
Task<Result<LoaderProfile>> install_kind(ModdedKind kind, std::shared_ptr<HttpClient> http, fs::path root,
                                         fs::path java, std::string version_id, ProgressReporter reporter,
                                         Choose choose) {
  auto dir_name = version_id + std::string(kind.dir_suffix);
  if (!is_plain_name(version_id) || !is_plain_name(dir_name))
    co_return fail(AppError::other(Cause::UnsafePath, "unsafe path: " + dir_name));
  auto dir = root / "versions" / path_from_utf8(dir_name);
  auto lock = co_await lock_install(path_lock_key(dir));
  if (auto ready = co_await read_loader_profile(dir)) {
    reporter.emit_stage_progress(fmt::format("{}-ready", kind.name), 1);
    co_return std::move(*ready);
  }
  reporter.emit_progress(fmt::format("{}-meta", kind.name), 0, 1);
  auto chosen = co_await choose(*http);  // (loader version, installer url)
  if (!chosen) co_return fail(chosen.error());
  ModdedInstall install;
  install.http = std::move(http);
  install.root = std::move(root);
  install.java = std::move(java);
  install.game_version = version_id;
  install.loader_version = std::move(chosen->first);
  install.installer_url = std::move(chosen->second);
  install.loader_dir = dir;
  install.loader_name = std::string(kind.name);
  auto installed = co_await install_modded_loader(std::move(install), reporter);
  co_return installed;
}

}  // namespace

JsonResult<std::map<std::string, std::string>> parse_forge_promotions(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  std::map<std::string, std::string> promos;
  RecordReader rr(*doc, "ForgePromotions");
  rr.required<std::map<std::string, std::string>>("promos", promos, read_promos);
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return promos;
}

JsonResult<std::vector<std::string>> parse_neoforge_versions(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  std::vector<std::string> versions;
  RecordReader rr(*doc, "NeoForgeVersions");
  rr.required<std::vector<std::string>>("versions", versions, json_list(Converter<std::string>(json_string)));
  if (auto r = rr.finish(); !r) return std::unexpected(r.error());
  return versions;
}

std::optional<std::string> choose_forge_build(const std::map<std::string, std::string>& promos,
                                              std::string_view game_version) {
  for (auto suffix : {"-recommended", "-latest"})
    if (auto it = promos.find(std::string(game_version) + suffix); it != promos.end()) return it->second;
  return std::nullopt;
}

std::string neoforge_build_prefix(std::string_view game_version) {
  if (!game_version.starts_with("1.")) return std::string(game_version) + ".";
  auto rest = game_version.substr(2);
  // "1.21" is the first release of its line: NeoForge numbers its builds 21.0.x.
  if (rest.find('.') == std::string_view::npos) return std::string(rest) + ".0.";
  return std::string(rest) + ".";
}

std::optional<std::string> choose_neoforge_build(const std::vector<std::string>& versions,
                                                 std::string_view game_version) {
  auto prefix = neoforge_build_prefix(game_version);
  for (bool allow_beta : {false, true})
    for (auto it = versions.rbegin(); it != versions.rend(); ++it)
      if (it->starts_with(prefix) && (allow_beta || it->find("beta") == std::string::npos)) return *it;
  return std::nullopt;
}

namespace {
// The loader's list, asked at `url`, has no build for the game version.
AppError no_build(std::string_view url, std::string text, const std::string& version_id) {
  AppError e = service_failure_at(Cause::LoaderBuildMissing, url, AppError::other(std::move(text)));
  e.subject = version_id;
  return e;
}
}  // namespace

std::string forge_installer_url(std::string_view loader_version) {
  auto v = url_encode(loader_version);
  return fmt::format("{}/net/minecraftforge/forge/{}/forge-{}-installer.jar", loader_endpoints::kForgeMavenOrigin, v,
                     v);
}

std::string neoforge_installer_url(std::string_view build) {
  auto b = url_encode(build);
  return fmt::format("{}/releases/net/neoforged/neoforge/{}/neoforge-{}-installer.jar",
                     loader_endpoints::kNeoForgeMavenOrigin, b, b);
}

Task<Result<LoaderProfile>> install_forge(std::shared_ptr<HttpClient> http, fs::path root, fs::path java,
                                          std::string version_id, ProgressReporter reporter) {
  auto choose = [version_id](HttpClient& client) -> Task<Result<std::pair<std::string, std::string>>> {
    auto url = fmt::format("{}/net/minecraftforge/forge/promotions_slim.json", loader_endpoints::kForgeFilesOrigin);
    auto doc = co_await fetch(client, url);
    if (!doc) co_return fail(doc.error());
    auto promos = parse_forge_promotions(doc->body);
    if (!promos) co_return fail(unreadable_answer(*doc, promos.error()));
    auto build = choose_forge_build(*promos, version_id);
    if (!build) co_return fail(no_build(url, fmt::format("no Forge build for MC {}", version_id), version_id));
    auto loader_version = version_id + "-" + *build;
    co_return std::pair{loader_version, forge_installer_url(loader_version)};
  };
  const ModdedKind kind{"forge", "-forge"};
  auto installed = co_await install_kind(kind, std::move(http), std::move(root), std::move(java), version_id,
                                         std::move(reporter), choose);
  co_return installed;
}

Task<Result<LoaderProfile>> install_neoforge(std::shared_ptr<HttpClient> http, fs::path root, fs::path java,
                                             std::string version_id, ProgressReporter reporter) {
  auto choose = [version_id](HttpClient& client) -> Task<Result<std::pair<std::string, std::string>>> {
    auto url =
        fmt::format("{}/api/maven/versions/releases/net/neoforged/neoforge", loader_endpoints::kNeoForgeMavenOrigin);
    auto doc = co_await fetch(client, url);
    if (!doc) co_return fail(doc.error());
    auto versions = parse_neoforge_versions(doc->body);
    if (!versions) co_return fail(unreadable_answer(*doc, versions.error()));
    auto build = choose_neoforge_build(*versions, version_id);
    if (!build) co_return fail(no_build(url, fmt::format("no NeoForge build for MC {}", version_id), version_id));
    co_return std::pair{*build, neoforge_installer_url(*build)};
  };
  const ModdedKind kind{"neoforge", "-neoforge"};
  auto installed = co_await install_kind(kind, std::move(http), std::move(root), std::move(java), version_id,
                                         std::move(reporter), choose);
  co_return installed;
}

}  // namespace quarn
