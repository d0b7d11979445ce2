#include "support/fake_game.hpp"

#include <algorithm>

#include "core/download_hash.hpp"
#include "platform/platform.hpp"
#include "versions/endpoints.hpp"

namespace quarn::testing {

namespace {

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

FakeFile make_file(std::string url, std::string bytes) {
  FakeFile f;
  f.url = std::move(url);
  f.sha1 = sha1_hex(bytes);
  f.bytes = std::move(bytes);
  return f;
}

std::string origin(std::string_view o) { return std::string(o); }

Json artifact_json(const FakeLibrary& lib) {
  return Json{{"path", lib.path}, {"sha1", lib.file.sha1}, {"size", lib.file.bytes.size()}, {"url", lib.file.url}};
}

FakeLibrary plain_library(const std::string& artifact, const std::string& version, const std::string& classifier,
                          std::uint64_t seed) {
  FakeLibrary lib;
  lib.name = "org.quarn.fake:" + artifact + ":" + version + (classifier.empty() ? "" : ":" + classifier);
  lib.path = "org/quarn/fake/" + artifact + "/" + version + "/" + artifact + "-" + version +
             (classifier.empty() ? "" : "-" + classifier) + ".jar";
  lib.file = make_file(origin(endpoints::kLibrariesOrigin) + "/" + lib.path, fake_bytes(2048 + seed % 4096, seed));
  return lib;
}

}  // namespace

std::string fake_bytes(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  std::uint64_t state = seed * 7919 + 17;
  for (std::size_t i = 0; i < size; i += 8) {
    auto v = splitmix(state);
    for (std::size_t j = 0; j < 8 && i + j < size; ++j) out[i + j] = static_cast<char>((v >> (8 * j)) & 0xff);
  }
  return out;
}

std::string url_path(const std::string& url) {
  auto scheme = url.find("://");
  auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

FakeGame make_fake_game(const FakeGameSpec& spec) {
  FakeGame g;
  g.id = spec.id;
  g.type = spec.type;
  std::uint64_t seed = spec.seed * 1000003;

  auto jar = spec.client_jar ? *spec.client_jar : fake_bytes(32 * 1024, seed + 1);
  auto jar_sha1 = sha1_hex(jar);
  g.client_jar = make_file(origin(endpoints::kDataOrigin) + "/v1/objects/" + jar_sha1 + "/client.jar", std::move(jar));

  Json libraries = Json::array();
  for (std::size_t i = 0; i < spec.libraries; ++i) {
    auto lib = plain_library("lib" + std::to_string(i), "1." + std::to_string(i), "", seed + 100 + i);
    libraries.push_back(Json{{"downloads", {{"artifact", artifact_json(lib)}}}, {"name", lib.name}});
    g.libraries.push_back(std::move(lib));
  }
  if (spec.guarded_libraries) {
    std::string os = platform::library_os_name;
    auto other = plain_library("other-os-only", "1.0", "", seed + 200);
    other.applies = false;
    libraries.push_back(Json{{"downloads", {{"artifact", artifact_json(other)}}},
                             {"name", other.name},
                             {"rules", Json::array({{{"action", "allow"}, {"os", {{"name", "osx"}}}}})}});
    g.libraries.push_back(std::move(other));

    auto not_here = plain_library("not-here", "1.0", "", seed + 201);
    not_here.applies = false;
    libraries.push_back(
        Json{{"downloads", {{"artifact", artifact_json(not_here)}}},
             {"name", not_here.name},
             {"rules", Json::array({{{"action", "allow"}}, {{"action", "disallow"}, {"os", {{"name", os}}}}})}});
    g.libraries.push_back(std::move(not_here));

    FakeLibrary natives_only;
    natives_only.name = "org.quarn.fake:natives-only:1.0";
    libraries.push_back(Json{
        {"downloads",
         {{"classifiers",
           {{"natives-" + os, {{"path", "x"}, {"sha1", "0"}, {"size", 0}, {"url", "https://example.invalid/x"}}}}}}},
        {"name", natives_only.name},
        {"natives", {{os, "natives-" + os}}}});
    g.libraries.push_back(std::move(natives_only));

    auto here = plain_library("here", "1.0", "natives-" + os, seed + 202);
    libraries.push_back(Json{{"downloads", {{"artifact", artifact_json(here)}}},
                             {"name", here.name},
                             {"rules", Json::array({{{"action", "allow"}, {"os", {{"name", os}}}}})}});
    g.libraries.push_back(std::move(here));
  }

  Json objects = Json::object();
  std::uint64_t state = seed + 300;
  std::size_t span = spec.asset_max_size > spec.asset_min_size ? spec.asset_max_size - spec.asset_min_size : 0;
  for (std::size_t i = 0; i < spec.assets; ++i) {
    std::size_t size = spec.asset_min_size + (span ? splitmix(state) % (span + 1) : 0);
    auto bytes = fake_bytes(size, seed + 1000 + i);
    auto hash = sha1_hex(bytes);
    FakeAsset a;
    a.name = "minecraft/sounds/fake/" + std::to_string(i) + ".ogg";
    a.file = make_file(origin(endpoints::kAssetObjectsOrigin) + "/" + hash.substr(0, 2) + "/" + hash, std::move(bytes));
    objects[a.name] = Json{{"hash", a.file.sha1}, {"size", a.file.bytes.size()}};
    g.assets.push_back(std::move(a));
  }
  std::sort(g.assets.begin(), g.assets.end(), [](const FakeAsset& a, const FakeAsset& b) { return a.name < b.name; });
  std::uint64_t total = 0;
  for (const auto& a : g.assets) total += a.file.bytes.size();

  g.asset_index_id = "fake-" + spec.id;
  auto index_json = Json{{"objects", objects}}.dump();
  auto index_sha1 = sha1_hex(index_json);
  g.asset_index =
      make_file(origin(endpoints::kVersionMetaOrigin) + "/v1/packages/" + index_sha1 + "/" + g.asset_index_id + ".json",
                std::move(index_json));

  Json arguments =
      spec.arguments ? *spec.arguments
                     : Json{{"game", Json::array({"--username", "${auth_player_name}", "--version", "${version_name}",
                                                  "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}",
                                                  "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
                                                  "--accessToken", "${auth_access_token}"})},
                            {"jvm", Json::array({"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"})}};
  Json doc = Json::object();
  doc["arguments"] = arguments;
  doc["assetIndex"] = Json{{"id", g.asset_index_id},
                           {"sha1", g.asset_index.sha1},
                           {"size", g.asset_index.bytes.size()},
                           {"totalSize", total},
                           {"url", g.asset_index.url}};
  doc["assets"] = g.asset_index_id;
  doc["downloads"] =
      Json{{"client", {{"sha1", g.client_jar.sha1}, {"size", g.client_jar.bytes.size()}, {"url", g.client_jar.url}}}};
  doc["id"] = spec.id;
  if (spec.java_version) doc["javaVersion"] = *spec.java_version;
  doc["libraries"] = libraries;
  doc["mainClass"] = spec.main_class;
  doc["releaseTime"] = "2026-01-01T00:00:00+00:00";
  doc["time"] = "2026-01-01T00:00:00+00:00";
  doc["type"] = spec.type;
  g.version_json = doc.dump();
  auto version_sha1 = sha1_hex(g.version_json);
  g.version = make_file(
      origin(endpoints::kVersionMetaOrigin) + "/v1/packages/" + version_sha1 + "/" + spec.id + ".json", g.version_json);
  return g;
}

Json FakeGame::manifest_entry() const {
  return Json{{"id", id},
              {"type", type},
              {"url", version.url},
              {"time", "2026-01-02T00:00:00+00:00"},
              {"releaseTime", "2026-01-01T00:00:00+00:00"},
              {"sha1", version.sha1},
              {"complianceLevel", 1}};
}

std::vector<const FakeLibrary*> FakeGame::applying_libraries() const {
  std::vector<const FakeLibrary*> out;
  for (const auto& lib : libraries)
    if (lib.applies && !lib.file.url.empty()) out.push_back(&lib);
  return out;
}

Json make_manifest(const std::vector<const FakeGame*>& games) {
  Json versions = Json::array();
  std::string release, snapshot;
  for (const auto* g : games) {
    versions.push_back(g->manifest_entry());
    if (g->type == "release" && release.empty()) release = g->id;
    if (g->type == "snapshot" && snapshot.empty()) snapshot = g->id;
  }
  if (snapshot.empty()) snapshot = release;
  return Json{{"latest", {{"release", release}, {"snapshot", snapshot}}}, {"versions", versions}};
}

void publish(FakeServer& server, const FakeGame& game) {
  server.serve(url_path(game.version.url), game.version.bytes, "application/json");
  server.serve(url_path(game.client_jar.url), game.client_jar.bytes, "application/java-archive");
  for (const auto& lib : game.libraries)
    if (!lib.file.url.empty()) server.serve(url_path(lib.file.url), lib.file.bytes, "application/java-archive");
  server.serve(url_path(game.asset_index.url), game.asset_index.bytes, "application/json");
  for (const auto& a : game.assets) server.serve(url_path(a.file.url), a.file.bytes);
}

void publish_manifest(FakeServer& server, const Json& manifest) {
  server.serve(std::string(endpoints::kVersionManifestPath), manifest.dump(2), "application/json");
}

}  // namespace quarn::testing
