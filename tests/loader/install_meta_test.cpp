// The Fabric and Quilt installation steps against loopback fakes of their meta services and
// mavens built from published-shape documents.

#include <fstream>

#include <fmt/format.h>
#include <map>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "loader/fabric/install_fabric.hpp"
#include "loader/quilt/install_quilt.hpp"
#include "support/fake_services.hpp"
#include "support/loader_fakes.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
namespace qt = quarn::testing;
using quarn::testing::Fault;
namespace fs = std::filesystem;

namespace {

struct Services {
  qt::FakeServer server;
  std::shared_ptr<HttpClient> http;
  test::TempDir dir;
  fs::path root = dir / "root";
  std::shared_ptr<test::RecordingHandle> handle = std::make_shared<test::RecordingHandle>();

  Services() {
    auto config = qt::http_config_from(Json{{"origin_overrides", qt::loader_services_overrides(server)}});
    http = *HttpClient::create(config);
    fs::create_directories(root / "versions");
    fs::create_directories(root / "libraries");
  }

  ProgressReporter reporter() { return ProgressReporter(handle, "inst-1"); }

  Result<LoaderProfile> fabric(const std::string& game = "1.21.4") {
    return test::run_task(install_fabric(http, root, game, reporter()));
  }
  Result<LoaderProfile> quilt(const std::string& game = "1.21.4") {
    return test::run_task(install_quilt(http, root, game, reporter()));
  }

  // "stage current/total" of every progress event so far, then forgets them.
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& p : handle->payloads("install:progress")) {
      EXPECT_EQ(p["instance_id"], "inst-1");
      out.push_back(fmt::format("{} {}/{}", p["stage"].get<std::string>(), p["current"].get<std::uint64_t>(),
                                p["total"].get<std::uint64_t>()));
    }
    handle = std::make_shared<test::RecordingHandle>();
    return out;
  }

  bool no_part_files() const {
    for (const auto& f : fs::recursive_directory_iterator(root))
      if (f.path().extension() == ".part") return false;
    return true;
  }
};

using Stages = std::vector<std::string>;

}  // namespace

TEST(InstallFabric, FreshThenReadyWithoutRequests) {
  Services s;
  auto service = qt::fabric_service("1.21.4");
  qt::publish(s.server, service);

  auto p = s.fabric();
  ASSERT_TRUE(p) << display_app_error(p.error());
  // Eight libraries: an event at every even count and at the end.
  EXPECT_EQ(s.stages(), (Stages{"fabric-meta 0/1", "fabric-meta 1/1", "fabric-libs 2/8", "fabric-libs 4/8",
                                "fabric-libs 6/8", "fabric-libs 8/8"}));
  EXPECT_EQ(p->loader_version, "0.16.9");
  EXPECT_EQ(p->main_class, std::string(kFabricMainClass));
  EXPECT_EQ(p->extra_jvm_args, std::vector<std::string>{"-DFabricMcEmu= net.minecraft.client.main.Main "});
  EXPECT_TRUE(p->extra_game_args.empty());
  EXPECT_FALSE(p->client_jar_override);
  ASSERT_EQ(p->library_entries.size(), 8u);
  std::set<std::string> keys;
  for (const auto& [key, path] : p->library_entries) {
    keys.insert(key);
    EXPECT_TRUE(path.string().starts_with((s.root / "libraries").string())) << path;
  }
  EXPECT_TRUE(keys.count("net.fabricmc:intermediary"));
  EXPECT_TRUE(keys.count("org.ow2.asm:asm-tree"));
  auto& loader = service.library("net.fabricmc:fabric-loader:0.16.9");
  EXPECT_EQ(*read_file(s.root / "libraries/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar"), loader.bytes);
  // Libraries without a digest in the profile were checked against the maven's digest files.
  EXPECT_EQ(s.server.count(loader.path + ".sha1"), 1u);
  EXPECT_EQ(s.server.count(service.library("org.ow2.asm:asm:9.7.1").path + ".sha1"), 0u);

  auto stored = deserialize_loader_profile(*read_file(s.root / "versions/1.21.4-fabric/fabric-version.json"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, *p);

  s.server.reset_log();
  auto again = s.fabric();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *p);
  EXPECT_EQ(s.stages(), Stages{"fabric-ready 1/1"});
  EXPECT_EQ(s.server.request_count(), 0u);

  // A deleted jar: installed again, the present jars cost no download.
  fs::remove(s.root / "libraries/net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar");
  ASSERT_TRUE(s.fabric());
  EXPECT_EQ(s.stages().front(), "fabric-meta 0/1");
  EXPECT_EQ(s.server.count(service.library("net.fabricmc:intermediary:1.21.4").path), 1u);
  EXPECT_EQ(s.server.count(service.library("org.ow2.asm:asm:9.7.1").path), 0u);

  // A damaged stored file is replaced without an error.
  ASSERT_TRUE(write_file_atomic(s.root / "versions/1.21.4-fabric/fabric-version.json", "{"));
  ASSERT_TRUE(s.fabric());
  EXPECT_TRUE(deserialize_loader_profile(*read_file(s.root / "versions/1.21.4-fabric/fabric-version.json")));
}

TEST(InstallFabric, VersionChoiceEncodingAndArguments) {
  Services s;
  // The first stable entry is the third; its version needs encoding in the profile address.
  auto service = qt::make_loader_service("fabric-loader-list.json", "fabric-profile-1.18.2-0.14.0.json",
                                         "/v2/versions/loader", "1.18.2 pre", "0.16.9+build.1", "");
  service.list = Json::array({{{"version", "0.17.0"}, {"stable", false}},
                              {{"version", "0.16.10"}, {"stable", false}},
                              {{"version", "0.16.9+build.1"}, {"stable", true}},
                              {{"version", "0.16.8"}, {"stable", true}}});
  service.profile["mainClass"] = Json{{"client", "x.Client"}, {"server", "x.Server"}};
  service.profile["arguments"] = Json{{"game", Json::array({"--a", 1, Json::object(), "--b", nullptr})},
                                      {"jvm", Json::array({"-Dx=1", Json{{"rules", Json::array()}}})}};
  qt::publish(s.server, service);
  auto p = s.fabric("1.18.2 pre");
  ASSERT_TRUE(p) << display_app_error(p.error());
  EXPECT_EQ(s.server.log().at(1).target, "/v2/versions/loader/1.18.2%20pre/0.16.9%2Bbuild.1/profile/json");
  EXPECT_EQ(p->loader_version, "0.16.9+build.1");
  EXPECT_EQ(p->main_class, "x.Client");
  EXPECT_EQ(p->extra_game_args, (std::vector<std::string>{"--a", "--b"}));
  EXPECT_EQ(p->extra_jvm_args, std::vector<std::string>{"-Dx=1"});
  // Eleven libraries.
  EXPECT_EQ(s.stages().back(), "fabric-libs 11/11");
  EXPECT_TRUE(fs::exists(s.root / "versions/1.18.2 pre-fabric/fabric-version.json"));
}

TEST(InstallFabric, FailureRows) {
  struct Row {
    std::string what;
    std::function<void(qt::FakeLoaderService&, qt::FakeServer&)> spoil;
    std::string text;  // "{server}" stands for the fake's origin
    Stages stages;
  };
  const std::string profile_path = "/v2/versions/loader/1.21.4/0.16.9/profile/json";
  const std::string asm_path = "/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar";
  const std::string loader_path = "/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar";
  const Row rows[] = {
      {"no stable entry",
       [](auto& svc, auto&) { svc.list = Json::array({{{"version", "0.1"}, {"stable", false}}}); },
       "no stable Fabric loader",
       {"fabric-meta 0/1"}},
      {"empty list",
       [](auto& svc, auto&) { svc.list = Json::array(); },
       "no stable Fabric loader",
       {"fabric-meta 0/1"}},
      {"an entry without stable",
       [](auto& svc, auto&) { svc.list = Json::array({{{"version", "0.1"}, {"stable", true}}, {{"version", "0.2"}}}); },
       "http: error decoding response body for url ({server}/v2/versions/loader): missing field `stable`",
       {"fabric-meta 0/1"}},
      {"404 on the profile",
       [&](auto&, auto& server) { server.inject(profile_path, Fault::status_code(404)); },
       "http: HTTP status client error (404 Not Found) for url ({server}" + profile_path + ")",
       {"fabric-meta 0/1"}},
      {"a profile without mainClass",
       [](auto& svc, auto&) { svc.profile.erase("mainClass"); },
       "http: error decoding response body for url ({server}" + profile_path + "): missing field `mainClass`",
       {"fabric-meta 0/1"}},
      {"a main class that is a JVM option",
       [](auto& svc, auto&) { svc.profile["mainClass"] = "-javaagent:evil.jar"; },
       "unsafe main class: -javaagent:evil.jar",
       {"fabric-meta 0/1", "fabric-meta 1/1"}},
      {"a two-part coordinate at the end",
       [](auto& svc, auto&) { svc.profile["libraries"].push_back({{"name", "net.fabricmc:broken"}}); },
       "bad maven coords: net.fabricmc:broken",
       {"fabric-meta 0/1", "fabric-meta 1/1"}},
      {"a library on plain http",
       [](auto& svc, auto&) { svc.profile["libraries"][2]["url"] = "http://maven.example/"; },
       "http: refused to fetch non-https url "
       "(http://maven.example/org/ow2/asm/asm-commons/9.7.1/asm-commons-9.7.1.jar)",
       {"fabric-meta 0/1", "fabric-meta 1/1"}},
      {"an empty library url",
       [](auto& svc, auto&) { svc.profile["libraries"][0]["url"] = ""; },
       "http: invalid url (/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar)",
       {"fabric-meta 0/1", "fabric-meta 1/1"}},
      {"a wrong digest",
       [&](auto&, auto& server) { server.inject(asm_path, Fault::wrong_bytes()); },
       "hash mismatch for {root}/libraries/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar",
       {}},
      {"a body cut off",
       [&](auto&, auto& server) { server.inject(loader_path, Fault::cut_off()); },
       "http: error reading response body for url ({server}" + loader_path + ")",
       {}},
  };
  // The cause each row reads as on the page: the service's answer, the loader's data, a build the
  // service does not have; never the launcher's own data.
  const std::map<std::string, std::string> causes = {
      {"no stable entry", "loader_build_missing"},
      {"empty list", "loader_build_missing"},
      {"an entry without stable", "answer_unreadable"},
      {"404 on the profile", "loader_build_missing"},
      {"a profile without mainClass", "answer_unreadable"},
      {"a main class that is a JVM option", "answer_unreadable"},
      {"a two-part coordinate at the end", "loader_unusable"},
      {"a library on plain http", "address_refused"},
      {"an empty library url", "address_refused"},
      {"a wrong digest", "download_corrupt"},
      {"a body cut off", "connection_lost"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Services s;
    auto service = qt::fabric_service("1.21.4");
    row.spoil(service, s.server);
    qt::publish(s.server, service);
    auto r = s.fabric();
    ASSERT_FALSE(r);
    EXPECT_EQ(failure_to_json(r.error())["kind"], causes.at(row.what));
    if (row.what == "404 on the profile") {
      // The service as the launcher asked for it, and the game version it has no build for.
      EXPECT_EQ(failure_to_json(r.error()), (nlohmann::ordered_json{{"kind", "loader_build_missing"},
                                                                    {"host", "meta.fabricmc.net"},
                                                                    {"status", 404},
                                                                    {"path", profile_path},
                                                                    {"subject", "1.21.4"}}));
    }
    auto text = row.text;
    for (auto [mark, value] :
         {std::pair<std::string, std::string>{"{server}", s.server.origin()}, {"{root}", s.root.string()}})
      if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
    auto shown = display_app_error(r.error());
    if (row.what == "a body cut off")
      EXPECT_TRUE(shown.starts_with(text)) << shown;
    else
      EXPECT_EQ(shown, text);
    auto stages = s.stages();
    if (!row.stages.empty()) {
      EXPECT_EQ(stages, row.stages);
    }
    for (const auto& st : stages) EXPECT_FALSE(st.starts_with("fabric-ready"));
    EXPECT_TRUE(s.no_part_files());
    EXPECT_FALSE(fs::exists(s.root / "versions/1.21.4-fabric/fabric-version.json"));
    if (row.stages.size() == 2) {
      EXPECT_FALSE(fs::exists(s.root / "libraries/org")) << "nothing fetched";
    }
  }
}

TEST(InstallFabric, TwoLaunchesAtOnceFetchEachFileOnce) {
  Services s;
  auto service = qt::fabric_service("1.21.4");
  qt::publish(s.server, service);
  auto both = test::run_task([&]() -> Task<std::pair<Result<LoaderProfile>, Result<LoaderProfile>>> {
    auto ex = co_await asio::this_coro::executor;
    auto first = asio::co_spawn(ex, install_fabric(s.http, s.root, "1.21.4", s.reporter()), asio::use_awaitable);
    auto second = co_await install_fabric(s.http, s.root, "1.21.4", s.reporter());
    auto one = co_await std::move(first);
    co_return std::pair{std::move(one), std::move(second)};
  }());
  ASSERT_TRUE(both.first);
  ASSERT_TRUE(both.second);
  EXPECT_EQ(*both.first, *both.second);
  EXPECT_EQ(s.server.count("/v2/versions/loader"), 1u);
  for (const auto& lib : service.libraries) EXPECT_EQ(s.server.count(lib.path), 1u) << lib.name;
}

TEST(InstallFabric, AnUnwritableProfileStillLaunches) {
  Services s;
  auto service = qt::fabric_service("1.21.4");
  qt::publish(s.server, service);
  // The loader folder's name is taken by a file.
  std::ofstream(s.root / "versions" / "1.21.4-fabric") << "";
  auto p = s.fabric();
  ASSERT_TRUE(p) << display_app_error(p.error());
  EXPECT_EQ(p->library_entries.size(), 8u);
  s.stages();
  ASSERT_TRUE(s.fabric());
  EXPECT_EQ(s.stages().front(), "fabric-meta 0/1") << "installed again";
}

TEST(InstallQuilt, FreshReadyAndFailures) {
  Services s;
  auto service = qt::quilt_service("1.21.4");
  qt::publish(s.server, service);
  auto p = s.quilt();
  ASSERT_TRUE(p) << display_app_error(p.error());
  EXPECT_EQ(p->loader_version, "0.27.1");
  EXPECT_EQ(p->main_class, std::string(kQuiltMainClass));
  EXPECT_EQ(p->library_entries.size(), 13u);
  EXPECT_TRUE(p->extra_game_args.empty());
  EXPECT_TRUE(p->extra_jvm_args.empty());
  EXPECT_EQ(s.stages(),
            (Stages{"quilt-meta 0/1", "quilt-meta 1/1", "quilt-libs 2/13", "quilt-libs 4/13", "quilt-libs 6/13",
                    "quilt-libs 8/13", "quilt-libs 10/13", "quilt-libs 12/13", "quilt-libs 13/13"}));
  // Libraries come from both mavens.
  EXPECT_EQ(s.server.count("/repository/release/org/quiltmc/quilt-loader/0.27.1/quilt-loader-0.27.1.jar"), 1u);
  EXPECT_EQ(s.server.count("/net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar"), 1u);
  EXPECT_TRUE(fs::exists(s.root / "versions/1.21.4-quilt/loader-profile.json"));

  s.server.reset_log();
  ASSERT_TRUE(s.quilt());
  EXPECT_EQ(s.stages(), Stages{"quilt-ready 1/1"});
  EXPECT_EQ(s.server.request_count(), 0u);

  Services bare;
  auto none = qt::quilt_service("1.21.4");
  none.list = Json::array({{{"version", "0.28.0-beta.1"}}, {{"version", "0.27.2-pre.1"}}});
  qt::publish(bare.server, none);
  auto r = bare.quilt();
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "no stable Quilt loader");
  EXPECT_EQ(bare.stages(), Stages{"quilt-meta 0/1"});
}
