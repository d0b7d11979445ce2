#include "support/install_fakes.hpp"

#include <algorithm>
#include <chrono>

#include "core/download_hash.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/process.hpp"
#include "java/runtime_manifest.hpp"
#include "platform/platform.hpp"
#include "versions/endpoints.hpp"

namespace quarn::testing {

namespace fs = std::filesystem;

namespace {

FakeFile file_at(std::string url, std::string bytes) {
  FakeFile f;
  f.url = std::move(url);
  f.sha1 = sha1_hex(bytes);
  f.bytes = std::move(bytes);
  return f;
}

}  // namespace

void replace_description(FakeGame& game, const Json& doc) {
  game.version_json = doc.dump();
  auto sha1 = sha1_hex(game.version_json);
  game.version = file_at(std::string(endpoints::kVersionMetaOrigin) + "/v1/packages/" + sha1 + "/" + game.id + ".json",
                         game.version_json);
}

void replace_asset_index(FakeGame& game, std::string index_bytes) {
  auto sha1 = sha1_hex(index_bytes);
  game.asset_index =
      file_at(std::string(endpoints::kVersionMetaOrigin) + "/v1/packages/" + sha1 + "/" + game.asset_index_id + ".json",
              std::move(index_bytes));
  Json doc = Json::parse(game.version_json);
  doc["assetIndex"]["sha1"] = game.asset_index.sha1;
  doc["assetIndex"]["size"] = game.asset_index.bytes.size();
  doc["assetIndex"]["url"] = game.asset_index.url;
  replace_description(game, doc);
}

FakeRuntime make_fake_runtime(const fs::path& folder, std::string component) {
  FakeRuntime rt;
  rt.component = std::move(component);
  Json files = Json::object();
  std::vector<fs::path> all;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    all.push_back(it->path());
  std::sort(all.begin(), all.end());
  for (const auto& p : all) {
    std::string key = path_to_utf8(p.lexically_relative(folder).generic_string());
    auto st = fs::symlink_status(p);
    if (fs::is_symlink(st)) {
      files[key] = Json{{"type", "link"}, {"target", fs::read_symlink(p).generic_string()}};
    } else if (fs::is_directory(st)) {
      files[key] = Json{{"type", "directory"}};
    } else {
      auto bytes = read_file(p);
      auto sha1 = sha1_hex(*bytes);
      FakeRuntimeFile f{
          key, file_at(std::string(endpoints::kDataOrigin) + "/v1/objects/" + sha1 + "/" + p.filename().string(),
                       std::move(*bytes))};
      bool exec = (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
      files[key] =
          Json{{"type", "file"},
               {"executable", exec},
               {"downloads", {{"raw", {{"sha1", f.file.sha1}, {"size", f.file.bytes.size()}, {"url", f.file.url}}}}}};
      rt.files.push_back(std::move(f));
    }
  }
  rt.manifest = Json{{"files", files}};
  refresh_manifest(rt);
  return rt;
}

void refresh_manifest(FakeRuntime& runtime) {
  auto bytes = runtime.manifest.dump();
  auto sha1 = sha1_hex(bytes);
  runtime.manifest_file =
      file_at(std::string(endpoints::kVersionMetaOrigin) + "/v1/packages/" + sha1 + "/manifest.json", std::move(bytes));
}

Json make_runtime_index(const std::vector<const FakeRuntime*>& runtimes) {
  Json components = Json::object();
  for (const auto* rt : runtimes)
    components[rt->component] = Json::array({Json{
        {"availability", {{"group", 1}, {"progress", 100}}},
        {"manifest",
         {{"sha1", rt->manifest_file.sha1}, {"size", rt->manifest_file.bytes.size()}, {"url", rt->manifest_file.url}}},
        {"version", {{"name", "fake"}, {"released", "2026-01-01T00:00:00+00:00"}}}}});
  return Json{{"gamecore", Json::object()}, {platform::java_runtime_platform, components}};
}

void publish(FakeServer& server, const FakeRuntime& runtime) {
  server.serve(url_path(runtime.manifest_file.url), runtime.manifest_file.bytes, "application/json");
  for (const auto& f : runtime.files) server.serve(url_path(f.file.url), f.file.bytes);
}

void publish_runtime_index(FakeServer& server, const Json& index) {
  server.serve(std::string(kJavaRuntimeIndexPath), index.dump(2), "application/json");
}

bool jlink_base_runtime(const fs::path& out) {
  ProcessOptions o;
  o.program = "jlink";
  o.search_path = true;
  o.args = {"--add-modules",  "java.base", "--strip-debug", "--no-header-files",
            "--no-man-pages", "--output",  out.string()};
  auto r = run_process(o, std::chrono::minutes(3));
  return r && !r->timed_out && r->status.code == 0;
}

}  // namespace quarn::testing
