#include "support/loader_fakes.hpp"

#include <fstream>
#include <stdexcept>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/process.hpp"
#include "loader/endpoints.hpp"
#include "loader/maven.hpp"
#include "support/fake_game.hpp"

namespace quarn::testing {

namespace {

const char* kKnotSource = R"(
package %PKG%;

public class KnotClient {
  public static void main(String[] args) {
    System.out.println("main class " + KnotClient.class.getName());
    System.out.println("class path");
    for (String entry : System.getProperty("java.class.path").split(java.io.File.pathSeparator))
      System.out.println(entry);
    System.out.println("arguments");
    for (String a : args) System.out.println(a);
    System.exit(7);
  }
}
)";

void run(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  ProcessOptions o;
  o.program = argv[0];
  o.search_path = true;
  o.args.assign(argv.begin() + 1, argv.end());
  o.cwd = cwd;
  auto r = run_process(o, std::chrono::seconds(120));
  if (!r || r->status.code != 0) throw std::runtime_error(argv[0] + ": " + (r ? r->err : display_app_error(r.error())));
}

std::string strip_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

Json loader_fixture(const std::string& name) {
  auto text = read_file(std::filesystem::path(QUARN_SOURCE_DIR) / "tests" / "fixtures" / "loaders" / name);
  if (!text) throw std::runtime_error("missing fixture " + name);
  auto doc = parse_json(*text);
  if (!doc) throw std::runtime_error(name + ": " + doc.error());
  return *doc;
}

const FakeLoaderLibrary& FakeLoaderService::library(std::string_view name) const {
  for (const auto& l : libraries)
    if (l.name == name) return l;
  throw std::runtime_error("no library " + std::string(name));
}

void FakeLoaderService::add_library(std::string name, std::string base_url, std::string bytes, bool with_sha1) {
  FakeLoaderLibrary lib;
  lib.name = name;
  auto rel = maven_relative_path(name);
  if (!rel) throw std::runtime_error("bad coordinate " + name);
  lib.path = url_path(strip_slashes(base_url) + "/" + *rel);
  lib.sha1 = sha1_hex(bytes);
  lib.bytes = std::move(bytes);
  lib.sha1_in_profile = with_sha1;
  Json record{{"name", name}, {"url", base_url}};
  if (with_sha1) record["sha1"] = lib.sha1;
  profile["libraries"].push_back(record);
  libraries.push_back(std::move(lib));
}

FakeLoaderService make_loader_service(const std::string& list_fixture, const std::string& profile_fixture,
                                      const std::string& meta_path, const std::string& game_version,
                                      const std::string& loader_version, const std::string& loader_jar_name,
                                      std::optional<std::string> loader_jar) {
  FakeLoaderService s;
  s.list_path = meta_path;
  s.list = loader_fixture(list_fixture);
  // As the server sees it, decoded.
  s.profile_path = meta_path + "/" + game_version + "/" + loader_version + "/profile/json";
  auto fixture = loader_fixture(profile_fixture);
  s.profile = fixture;
  s.profile["libraries"] = Json::array();
  for (const auto& record : fixture["libraries"]) {
    auto name = record["name"].get<std::string>();
    // One coordinate, one file, whichever service lists it.
    std::uint64_t seed = 1469598103934665603ULL;
    for (unsigned char c : name) seed = (seed ^ c) * 1099511628211ULL;
    auto bytes = (name == loader_jar_name && loader_jar) ? *loader_jar : fake_bytes(1500 + seed % 4000, seed);
    s.add_library(name, record["url"].get<std::string>(), std::move(bytes), record.contains("sha1"));
    // Keep the record as published, with the digest of the served bytes.
    auto kept = record;
    if (kept.contains("sha1")) kept["sha1"] = s.libraries.back().sha1;
    s.profile["libraries"].back() = kept;
  }
  return s;
}

FakeLoaderService fabric_service(const std::string& game_version, std::optional<std::string> loader_jar) {
  return make_loader_service("fabric-loader-list.json", "fabric-profile-1.21.4-0.16.9.json", "/v2/versions/loader",
                             game_version, "0.16.9", "net.fabricmc:fabric-loader:0.16.9", std::move(loader_jar));
}

FakeLoaderService quilt_service(const std::string& game_version, std::optional<std::string> loader_jar) {
  return make_loader_service("quilt-loader-list.json", "quilt-profile-1.21.4-0.27.1.json", "/v3/versions/loader",
                             game_version, "0.27.1", "org.quiltmc:quilt-loader:0.27.1", std::move(loader_jar));
}

void publish(FakeServer& server, const FakeLoaderService& service) {
  server.serve(service.list_path, service.list.dump(2), "application/json");
  server.serve(service.profile_path, service.profile.dump(2), "application/json");
  for (const auto& lib : service.libraries) {
    server.serve(lib.path, lib.bytes, "application/java-archive");
    server.serve(lib.path + ".sha1", lib.sha1, "text/plain");
  }
}

Json loader_services_overrides(const FakeServer& server) {
  Json overrides = Json::object();
  for (auto origin : loader_endpoints::kLoaderOrigins) overrides[std::string(origin)] = server.origin();
  return overrides;
}

std::string build_loader_main_jar(const std::filesystem::path& work) {
  std::filesystem::create_directories(work);
  std::vector<std::string> javac = {"javac", "--release", "17", "-d", "classes"};
  for (std::string pkg : {"net.fabricmc.loader.impl.launch.knot", "org.quiltmc.loader.impl.launch.knot"}) {
    auto source = std::string(kKnotSource);
    source.replace(source.find("%PKG%"), 5, pkg);
    auto dir = work / "src" / pkg;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "KnotClient.java") << source;
    javac.push_back(("src/" + pkg + "/KnotClient.java"));
  }
  run(javac, work);
  run({"jar", "cf", "loader.jar", "-C", "classes", "."}, work);
  return *read_file(work / "loader.jar");
}

}  // namespace quarn::testing
