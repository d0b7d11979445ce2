// quarn-cli install-version and ensure-java as a user runs them: a child process with its own data
// root, whose launcher-config.json points the game's services at a fake served from this test.

#include <future>
#include <sstream>

#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "core/process.hpp"
#include "java/java_probe.hpp"
#include "support/fake_game.hpp"
#include "support/fake_services.hpp"
#include "support/install_fakes.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"
#include "versions/install/install_version.hpp"

using namespace quarn;
using namespace quarn::testing;
namespace fs = std::filesystem;

namespace {

using Events = std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>;

struct CliRun {
  int status = -1;
  Events events;
  std::string last;  // the final line: the result, or ERR and the error text
  std::string err;
};

// Runs quarn-cli with XDG_DATA_HOME at `data_home`; events must all be "install:progress" of
// instance "quarn-cli".
CliRun run_cli(const fs::path& data_home, std::vector<std::string> args) {
  ProcessOptions o;
  o.program = QUARN_BINARY_DIR "/quarn-cli";
  o.args = std::move(args);
  o.env["XDG_DATA_HOME"] = data_home.string();
  auto r = run_process(o, std::chrono::minutes(5));
  CliRun out;
  if (!r || r->timed_out || !r->status.code) return out;
  out.status = *r->status.code;
  out.err = r->err;
  std::istringstream lines(r->out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  if (all.empty()) return out;
  out.last = all.back();
  all.pop_back();
  for (const auto& line : all) {
    auto j = Json::parse(line);
    EXPECT_EQ(j["event"], "install:progress") << line;
    EXPECT_EQ(j["payload"]["instance_id"], "quarn-cli") << line;
    const auto& p = j["payload"];
    out.events.emplace_back(p["stage"].get<std::string>(), p["current"].get<std::uint64_t>(),
                            p["total"].get<std::uint64_t>());
  }
  return out;
}

Events fresh_events(const FakeGame& game) {
  Events e = {{"manifest", 1, 1}, {"client", 1, 1}};
  std::uint64_t libs = game.applying_libraries().size();
  for (std::uint64_t i = 1; i <= libs; ++i)
    if (i % 4 == 0 || i == libs) e.emplace_back("libraries", i, libs);
  std::uint64_t assets = game.assets.size();
  for (std::uint64_t i = 1; i <= assets; ++i)
    if (i % 50 == 0 || i == assets) e.emplace_back("assets", i, assets);
  return e;
}

// 60 libraries and 3,000 asset objects.
FakeGame big_game() {
  FakeGameSpec spec;
  spec.id = "1.99-big";
  spec.libraries = 60;
  spec.guarded_libraries = false;
  spec.assets = 3000;
  spec.asset_min_size = 128;
  spec.asset_max_size = 2048;
  return make_fake_game(spec);
}

std::size_t object_requests(const FakeServer& server, const FakeGame& game) {
  std::size_t n = 0;
  for (const auto& a : game.assets) n += server.count(url_path(a.file.url));
  return n;
}

fs::path object_path(const fs::path& root, const FakeAsset& a) {
  return root / "assets" / "objects" / a.file.sha1.substr(0, 2) / a.file.sha1;
}

Task<void> install_into(std::promise<Result<VersionMeta>>* out, std::shared_ptr<HttpClient> http, fs::path root,
                        std::string id, ProgressReporter reporter) {
  auto r = co_await install_version(*http, std::move(root), std::move(id), std::move(reporter));
  out->set_value(std::move(r));
}

}  // namespace

TEST(InstallCli, InstallsReportsStopsAtAFaultAndResumes) {
  FakeServer server;
  auto game = big_game();
  publish(server, game);
  publish_manifest(server, make_manifest({&game}));

  // A fresh install: the stages in order, then a summary of the version.
  test::TempDir home;
  fs::path root = home.path() / "QuarnLauncher";
  write_launcher_config(root, game_services_config(server));
  auto fresh = run_cli(home.path(), {"install-version", game.id});
  ASSERT_EQ(fresh.status, 0) << fresh.last << fresh.err;
  EXPECT_EQ(fresh.events, fresh_events(game));
  auto summary = Json::parse(fresh.last);
  EXPECT_EQ(summary["id"], game.id);
  EXPECT_EQ(summary["mainClass"], "net.quarn.fake.Main");
  EXPECT_EQ(summary["javaVersion"], (Json{{"component", "java-runtime-delta"}, {"majorVersion", 21}}));
  EXPECT_EQ(object_requests(server, game), game.assets.size());

  // Installed: "ready" and not one request.
  server.reset_log();
  auto ready = run_cli(home.path(), {"install-version", game.id});
  ASSERT_EQ(ready.status, 0) << ready.last;
  EXPECT_EQ(ready.events, (Events{{"ready", 1, 1}}));
  EXPECT_EQ(server.request_count(), 0u);

  // Another data root, with object 1,500 spoiled: no marker; the rerun fetches only what is missing.
  test::TempDir home2;
  fs::path root2 = home2.path() / "QuarnLauncher";
  write_launcher_config(root2, game_services_config(server));
  const auto& bad = game.assets[1499];
  server.inject(url_path(bad.file.url), Fault::wrong_bytes());
  auto broken = run_cli(home2.path(), {"install-version", game.id});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.last, "ERR " + Json("hash mismatch for " + path_to_utf8(object_path(root2, bad))).dump());
  EXPECT_FALSE(fs::exists(root2 / "versions" / game.id / ".installed-v1"));
  std::size_t present = 0;
  for (const auto& a : game.assets) present += fs::exists(object_path(root2, a));
  EXPECT_GE(present, 1400u);
  EXPECT_LT(present, game.assets.size());

  server.clear_faults();
  server.reset_log();
  auto resumed = run_cli(home2.path(), {"install-version", game.id});
  ASSERT_EQ(resumed.status, 0) << resumed.last;
  EXPECT_EQ(resumed.events, fresh_events(game));
  EXPECT_EQ(object_requests(server, game), game.assets.size() - present);
  for (const auto* lib : game.applying_libraries()) EXPECT_EQ(server.count(url_path(lib->file.url)), 0u);
  EXPECT_EQ(server.count(url_path(game.client_jar.url)), 0u);
  EXPECT_TRUE(fs::exists(root2 / "versions" / game.id / ".installed-v1"));

  // An id the manifest does not list.
  auto unknown = run_cli(home2.path(), {"install-version", "no-such-version"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.last, R"(ERR "version not found: no-such-version")");
  EXPECT_TRUE(unknown.events.empty());
}

TEST(InstallCli, AnErrorTextThatIsNotUtf8IsPrintedWithReplacementCharacters) {
  // Ids and paths are bytes; the error line must still be one JSON string.
  test::TempDir home;
  auto run = run_cli(home.path(), {"install-version", "\xff/x"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.last, "ERR \"version not found: \xEF\xBF\xBD/x\"");
}

TEST(InstallCli, TwoInstallsOfTheBigVersionAtOnceFetchEachFileOnce) {
  FakeServer server;
  auto game = big_game();
  publish(server, game);
  publish_manifest(server, make_manifest({&game}));
  test::TempDir home;
  fs::path root = home.path() / "QuarnLauncher";
  auto http = fake_game_client(server);

  std::promise<Result<VersionMeta>> p1, p2;
  auto h1 = std::make_shared<test::RecordingHandle>();
  auto h2 = std::make_shared<test::RecordingHandle>();
  Runtime::shared().spawn(install_into(&p1, http, root, game.id, ProgressReporter(h1, "one")));
  Runtime::shared().spawn(install_into(&p2, http, root, game.id, ProgressReporter(h2, "two")));
  ASSERT_TRUE(p1.get_future().get());
  ASSERT_TRUE(p2.get_future().get());
  for (const auto& a : game.assets) ASSERT_EQ(server.count(url_path(a.file.url)), 1u) << a.name;
  for (const auto* l : game.applying_libraries()) EXPECT_EQ(server.count(url_path(l->file.url)), 1u) << l->name;
  EXPECT_EQ(server.count(url_path(game.client_jar.url)), 1u);
  EXPECT_EQ(server.count(url_path(game.version.url)), 1u);
}

TEST(InstallCli, EnsureJavaFindsOrDownloads) {
  test::TempDir jdk;
  if (!jlink_base_runtime(jdk.path() / "rt")) GTEST_SKIP() << "jlink could not make a runtime";
  FakeServer server;
  auto runtime = make_fake_runtime(jdk.path() / "rt", "java-runtime-fake");
  publish(server, runtime);
  publish_runtime_index(server, make_runtime_index({&runtime}));
  test::TempDir home;
  fs::path root = home.path() / "QuarnLauncher";
  write_launcher_config(root, game_services_config(server));

  if (fs::exists("/usr/lib/jvm/java-17-openjdk-amd64/bin/java")) {
    auto installed = run_cli(home.path(), {"ensure-java", "java-runtime-fake", "17"});
    ASSERT_EQ(installed.status, 0) << installed.last << installed.err;
    EXPECT_TRUE(installed.events.empty());
    EXPECT_EQ(Json::parse(installed.last)["major"], 17);
    EXPECT_EQ(server.request_count(), 0u);
  }

  auto downloaded = run_cli(home.path(), {"ensure-java", "java-runtime-fake", "99"});
  ASSERT_EQ(downloaded.status, 0) << downloaded.last << downloaded.err;
  auto result = Json::parse(downloaded.last);
  fs::path exe = root / "java" / "java-runtime-fake" / "bin" / "java";
  EXPECT_EQ(result, (Json{{"java", path_to_utf8(exe)}, {"major", 17}}));
  ASSERT_GE(downloaded.events.size(), 3u);
  EXPECT_EQ(downloaded.events[0], (std::tuple<std::string, std::uint64_t, std::uint64_t>{"java-manifest", 0, 1}));
  EXPECT_EQ(downloaded.events[1], (std::tuple<std::string, std::uint64_t, std::uint64_t>{"java-manifest", 1, 1}));
  auto n = runtime.manifest["files"].size();
  EXPECT_EQ(downloaded.events.back(), (std::tuple<std::string, std::uint64_t, std::uint64_t>{"java", n, n}));
  EXPECT_EQ(probe_java_version(exe), 17u);

  // Not a major version: refused before anything runs, never read as 0 (which any Java meets).
  for (std::string major : {"x17", "4294967296", "99999999999999999999", "-1", "17 ", ""}) {
    auto usage = run_cli(home.path(), {"ensure-java", "java-runtime-fake", major});
    EXPECT_EQ(usage.status, 2) << major;
    EXPECT_NE(usage.err.find("usage: quarn-cli ensure-java"), std::string::npos) << major;
  }
}
