#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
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

struct Fixture {
  test::TempDir dir;
  fs::path root = dir.path() / "QuarnLauncher";
  FakeServer server;
  std::shared_ptr<HttpClient> http = fake_game_client(server);
  std::shared_ptr<test::RecordingHandle> handle = std::make_shared<test::RecordingHandle>();

  void publish_games(const std::vector<const FakeGame*>& games) {
    for (const auto* g : games) publish(server, *g);
    publish_manifest(server, make_manifest(games));
  }

  Result<VersionMeta> install(const std::string& id) {
    return test::run_task(install_version(*http, root, id, ProgressReporter(handle, "inst-1")));
  }

  Events events() const {
    Events out;
    for (const auto& p : handle->payloads("install:progress")) {
      EXPECT_EQ(p["instance_id"], "inst-1");
      out.emplace_back(p["stage"].get<std::string>(), p["current"].get<std::uint64_t>(),
                       p["total"].get<std::uint64_t>());
    }
    return out;
  }

  fs::path vdir(const std::string& id) const { return root / "versions" / id; }
  fs::path object_path(const FakeAsset& a) const {
    return root / "assets" / "objects" / a.file.sha1.substr(0, 2) / a.file.sha1;
  }
  fs::path library_path(const FakeLibrary& l) const { return root / "libraries" / l.path; }
};

std::string slurp(const fs::path& p) {
  auto t = read_file(p);
  return t ? *t : std::string("<missing>");
}

// The events of a fresh install of `game`, as the stages count them.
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

std::size_t asset_requests(const FakeServer& server, const FakeGame& game) {
  std::size_t n = 0;
  for (const auto& a : game.assets) n += server.count(url_path(a.file.url));
  return n;
}

// A detached install that hands its result over.
Task<void> install_into(std::promise<Result<VersionMeta>>* out, std::shared_ptr<HttpClient> http, fs::path root,
                        std::string id, ProgressReporter reporter) {
  auto r = co_await install_version(*http, std::move(root), std::move(id), std::move(reporter));
  out->set_value(std::move(r));
}

}  // namespace

TEST(InstallVersion, FreshInstallPlacesEveryFileThenOnlyReportsReady) {
  Fixture f;
  FakeGameSpec spec;
  spec.libraries = 22;  // 23 apply here with the guarded one
  spec.assets = 120;
  auto game = make_fake_game(spec);
  f.publish_games({&game});

  auto meta = f.install(game.id);
  ASSERT_TRUE(meta) << display_app_error(meta.error());
  EXPECT_EQ(meta->id, game.id);
  EXPECT_EQ(f.events(), fresh_events(game));
  EXPECT_EQ(std::get<0>(f.events()[2]), "libraries");
  EXPECT_EQ(std::get<2>(f.events()[2]), 23u);

  // Every file is there, byte for byte; the libraries that do not apply are not.
  EXPECT_EQ(slurp(f.vdir(game.id) / (game.id + ".json")), game.version_json);
  EXPECT_EQ(slurp(f.vdir(game.id) / (game.id + ".jar")), game.client_jar.bytes);
  EXPECT_EQ(slurp(f.vdir(game.id) / ".installed-v1"), "1");
  EXPECT_EQ(slurp(f.root / "assets" / "indexes" / (game.asset_index_id + ".json")), game.asset_index.bytes);
  for (const auto& lib : game.libraries) {
    if (lib.path.empty()) continue;
    EXPECT_EQ(fs::exists(f.library_path(lib)), lib.applies) << lib.name;
    if (lib.applies) {
      EXPECT_EQ(slurp(f.library_path(lib)), lib.file.bytes) << lib.name;
    }
  }
  for (const auto& a : game.assets) EXPECT_EQ(slurp(f.object_path(a)), a.file.bytes) << a.name;
  EXPECT_EQ(f.server.count(url_path(game.version.url)), 1u);
  EXPECT_LE(f.server.peak_concurrency(), 23u);

  // Installed: one "ready" and no request at all, even with a library gone.
  fs::remove(f.library_path(*game.applying_libraries().front()));
  f.server.reset_log();
  auto handle2 = std::make_shared<test::RecordingHandle>();
  f.handle = handle2;
  auto second = f.install(game.id);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->main_class, meta->main_class);
  EXPECT_EQ(f.events(), (Events{{"ready", 1, 1}}));
  EXPECT_EQ(f.server.request_count(), 0u);
}

TEST(InstallVersion, StageCountsFollowTheListsThatFeedThem) {
  struct Case {
    std::size_t libraries;
    bool guarded;
    std::size_t assets;
  };
  for (auto c : {Case{0, false, 0}, Case{6, true, 100}, Case{3, false, 1}}) {
    Fixture f;
    FakeGameSpec spec;
    spec.libraries = c.libraries;
    spec.guarded_libraries = c.guarded;
    spec.assets = c.assets;
    spec.asset_min_size = 16;
    spec.asset_max_size = 64;
    auto game = make_fake_game(spec);
    f.publish_games({&game});
    ASSERT_TRUE(f.install(game.id));
    EXPECT_EQ(f.events(), fresh_events(game)) << c.libraries << " " << c.assets;
    EXPECT_TRUE(fs::exists(f.vdir(game.id) / ".installed-v1"));
  }
}

TEST(InstallVersion, WhatCountsAsInstalled) {
  Fixture f;
  FakeGameSpec spec;
  spec.assets = 4;
  auto game = make_fake_game(spec);
  f.publish_games({&game});
  ASSERT_TRUE(f.install(game.id));
  auto desc = f.vdir(game.id) / (game.id + ".json");
  auto marker = f.vdir(game.id) / ".installed-v1";

  // Marker without description: the whole procedure, "manifest" first, marker again at the end.
  fs::remove(desc);
  f.handle = std::make_shared<test::RecordingHandle>();
  ASSERT_TRUE(f.install(game.id));
  EXPECT_EQ(std::get<0>(f.events().front()), "manifest");
  EXPECT_TRUE(fs::exists(marker));

  // Description without marker: the manifest is read, the stored description kept (it matches).
  fs::remove(marker);
  f.server.reset_log();
  f.handle = std::make_shared<test::RecordingHandle>();
  ASSERT_TRUE(f.install(game.id));
  EXPECT_EQ(f.server.count(url_path(game.version.url)), 0u);
  EXPECT_EQ(f.server.count("/mc/game/version_manifest_v2.json"), 1u);
  EXPECT_EQ(f.events(), fresh_events(game));
  // Present files were recognised by their size: only the manifest and the asset index came.
  EXPECT_EQ(f.server.request_count(), 1u);

  // A stored description that no longer reads is fetched again instead of failing every launch,
  // also when the version was marked installed.
  std::ofstream(desc, std::ios::trunc) << "{ broken";
  f.server.reset_log();
  f.handle = std::make_shared<test::RecordingHandle>();
  auto healed = f.install(game.id);
  ASSERT_TRUE(healed) << display_app_error(healed.error());
  EXPECT_EQ(slurp(desc), game.version_json);
  EXPECT_EQ(f.server.count(url_path(game.version.url)), 1u);
  EXPECT_EQ(std::get<0>(f.events().front()), "manifest");
}

TEST(InstallVersion, UnknownAndUnsafeVersionIds) {
  Fixture f;
  auto game = make_fake_game({});
  f.publish_games({&game});

  auto missing = f.install("1.0-Fake");  // compared exactly
  ASSERT_FALSE(missing);
  EXPECT_EQ(display_app_error(missing.error()), "version not found: 1.0-Fake");
  EXPECT_TRUE(f.events().empty());
  EXPECT_TRUE(fs::is_directory(f.vdir("1.0-Fake")));
  EXPECT_TRUE(fs::is_empty(f.vdir("1.0-Fake")));

  for (std::string id : {"..", "../x", "a/b", "a\\b", "C:x", ""}) {
    auto r = f.install(id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().kind, ErrorKind::VersionNotFound) << id;
  }
  EXPECT_EQ(f.server.request_count(), 1u);  // only the first install asked for the manifest
}

TEST(InstallVersion, TheDescriptionIsVerifiedAndReadBeforeItIsKept) {
  Fixture f;
  auto game = make_fake_game({});
  auto desc = f.vdir(game.id) / (game.id + ".json");

  // Bytes that do not match the manifest's digest: refused, nothing kept.
  f.publish_games({&game});
  f.server.inject(url_path(game.version.url), Fault::wrong_bytes());
  auto spoiled = f.install(game.id);
  ASSERT_FALSE(spoiled);
  EXPECT_EQ(spoiled.error().kind, ErrorKind::HashMismatch);
  EXPECT_FALSE(fs::exists(desc));
  f.server.clear_faults();

  // The server's own answer is not a description: Json, and the next install asks again.
  replace_description(game, Json{{"id", game.id}});
  f.publish_games({&game});
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto bad = f.install(game.id);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::Json);
    // Mojang's document that does not read, named as asked for; not the launcher's own data.
    auto failure = failure_to_json(bad.error());
    EXPECT_EQ(failure["kind"], "answer_unreadable");
    EXPECT_EQ(failure["host"], "piston-meta.mojang.com");
    EXPECT_FALSE(fs::exists(desc));
  }

  EXPECT_EQ(f.server.count(url_path(game.version.url)), 2u);
  EXPECT_EQ(f.events(), (Events{{"manifest", 1, 1}, {"manifest", 1, 1}, {"manifest", 1, 1}}));
  for (const auto& e : fs::directory_iterator(f.vdir(game.id))) ADD_FAILURE() << "left behind: " << e.path();
}

// An asset index that does not read is the service's answer too, named as asked for.
TEST(InstallVersion, AnAssetIndexThatDoesNotReadIsTheServicesAnswer) {
  for (std::string index : {R"({"objects": {"a": {"hash": 7, "size": 1}}})", "{}"}) {
    Fixture f;
    auto game = make_fake_game({});
    replace_asset_index(game, index);
    f.publish_games({&game});
    auto r = f.install(game.id);
    ASSERT_FALSE(r) << index;
    EXPECT_EQ(r.error().kind, ErrorKind::Json) << display_app_error(r.error());
    EXPECT_EQ(failure_to_json(r.error())["kind"], "answer_unreadable") << display_app_error(r.error());
    const auto host = failure_to_json(r.error()).value("host", std::string());
    EXPECT_TRUE(!host.empty() && !host.starts_with("127.")) << host;
  }
}

TEST(InstallVersion, ADescriptionOfAnotherIdIsRefused) {
  // Its own id would name the client jar on the class path: "../../../../evil" reached /evil.jar.
  for (std::string foreign : {"../../../../evil", "1.0-other"}) {
    Fixture f;
    auto game = make_fake_game({});
    Json doc = Json::parse(game.version_json);
    doc["id"] = foreign;
    replace_description(game, doc);
    f.publish_games({&game});
    auto r = f.install(game.id);
    ASSERT_FALSE(r) << foreign;
    EXPECT_EQ(r.error().kind, ErrorKind::Json);
    EXPECT_EQ(display_app_error(r.error()),
              "json: the description of version `" + game.id + "` gives the id `" + foreign + "`");
    EXPECT_FALSE(fs::exists(f.vdir(game.id) / (game.id + ".json")));
    EXPECT_FALSE(fs::exists(f.vdir(game.id) / ".installed-v1"));
  }
}

TEST(InstallVersion, PathsFromDocumentsStayInTheirFolders) {
  struct Case {
    std::string what;
    std::function<void(FakeGame&)> spoil;
  };
  const Case cases[] = {
      {"library path",
       [](FakeGame& g) {
         Json doc = Json::parse(g.version_json);
         doc["libraries"][0]["downloads"]["artifact"]["path"] = "../../../escaped.jar";
         replace_description(g, doc);
       }},
      {"asset index id",
       [](FakeGame& g) {
         Json doc = Json::parse(g.version_json);
         doc["assetIndex"]["id"] = "../escaped";
         replace_description(g, doc);
       }},
      {"asset hash",
       [](FakeGame& g) { replace_asset_index(g, R"({"objects": {"a": {"hash": "../../../escaped", "size": 1}}})"); }},
      {"asset hash prefix",
       [](FakeGame& g) { replace_asset_index(g, R"({"objects": {"a": {"hash": "..", "size": 1}}})"); }},
      {"short asset hash",
       [](FakeGame& g) { replace_asset_index(g, R"({"objects": {"a": {"hash": "a", "size": 1}}})"); }},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto game = make_fake_game({});
    c.spoil(game);
    f.publish_games({&game});
    auto r = f.install(game.id);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind, ErrorKind::Other) << c.what;
    EXPECT_TRUE(display_app_error(r.error()).starts_with("unsafe path in ")) << display_app_error(r.error());
    EXPECT_EQ(failure_to_json(r.error())["kind"], "unsafe_path") << c.what;
    EXPECT_FALSE(fs::exists(f.vdir(game.id) / ".installed-v1"));
    for (const auto& e : fs::recursive_directory_iterator(f.dir.path()))
      EXPECT_EQ(e.path().filename().string().find("escaped"), std::string::npos) << e.path();
  }
}

TEST(InstallVersion, ABrokenDownloadLeavesNoMarkerAndTheRetryFetchesOnlyWhatIsMissing) {
  Fixture f;
  FakeGameSpec spec;
  spec.libraries = 6;
  spec.assets = 300;
  spec.asset_min_size = 256;
  spec.asset_max_size = 2048;
  auto game = make_fake_game(spec);
  f.publish_games({&game});
  const auto& bad = game.assets[150];
  f.server.inject(url_path(bad.file.url), Fault::wrong_bytes());

  auto r = f.install(game.id);
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "hash mismatch for " + path_to_utf8(f.object_path(bad)));
  EXPECT_FALSE(fs::exists(f.vdir(game.id) / ".installed-v1"));
  EXPECT_FALSE(fs::exists(f.object_path(bad)));

  // Nothing of the failed install keeps writing after it returned.
  auto snapshot = [&] {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(f.root / "assets" / "objects"))
      files.insert(e.path().string() + ":" + (e.is_regular_file() ? std::to_string(e.file_size()) : ""));
    return files;
  };
  auto after = snapshot();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(snapshot(), after);
  for (const auto& e : fs::recursive_directory_iterator(f.root)) EXPECT_NE(e.path().extension(), ".part") << e.path();

  std::size_t present = 0;
  for (const auto& a : game.assets) present += fs::exists(f.object_path(a));
  EXPECT_LT(present, game.assets.size());

  f.server.clear_faults();
  f.server.reset_log();
  f.handle = std::make_shared<test::RecordingHandle>();
  ASSERT_TRUE(f.install(game.id));
  EXPECT_EQ(asset_requests(f.server, game), game.assets.size() - present);
  for (const auto* lib : game.applying_libraries()) EXPECT_EQ(f.server.count(url_path(lib->file.url)), 0u);
  EXPECT_EQ(f.server.count(url_path(game.version.url)), 0u);
  EXPECT_EQ(f.events(), fresh_events(game));
  EXPECT_TRUE(fs::exists(f.vdir(game.id) / ".installed-v1"));
}

// Library requests of one install, answered in an order the test chooses: the failing one only
// once another library is under way, the others only after the failure has gone out (and a
// little later, so the client is likely to see the failure first). Every wait is bounded, so a
// client that runs fewer transfers at once only makes the test slower.
class HeldLibraries {
 public:
  HeldLibraries(FakeServer& server, const std::vector<const FakeLibrary*>& libs, std::size_t failing) {
    for (std::size_t i = 0; i < libs.size(); ++i) {
      auto bytes = std::make_shared<const std::string>(libs[i]->file.bytes);
      // The server may outlive this object; its handlers share the state.
      server.route("GET", url_path(libs[i]->file.url), [s = state_, i, failing, bytes](const FakeRequest&) {
        return i == failing ? s->answer_failing(*bytes) : s->answer_other(*bytes);
      });
    }
  }
  // From now on every library is answered at once, the failing one with its bytes.
  void release() {
    std::lock_guard lk(state_->m);
    state_->holding = false;
    state_->cv.notify_all();
  }
  // Other library requests that had arrived when the failure was answered.
  std::size_t others_under_way_at_failure() const {
    std::lock_guard lk(state_->m);
    return state_->others_at_failure;
  }

 private:
  struct State {
    static constexpr auto kBound = std::chrono::seconds(10);

    FakeResponse answer_failing(const std::string& bytes) {
      std::unique_lock lk(m);
      if (!holding) return FakeResponse::bytes(bytes);
      cv.wait_for(lk, kBound, [&] { return others_arrived > 0 || !holding; });
      others_at_failure = others_arrived;
      failure_sent = std::chrono::steady_clock::now();
      cv.notify_all();
      return FakeResponse::text("not here", 404);
    }
    FakeResponse answer_other(const std::string& bytes) {
      std::unique_lock lk(m);
      if (!holding) return FakeResponse::bytes(bytes);
      ++others_arrived;
      cv.notify_all();
      cv.wait_for(lk, kBound, [&] { return failure_sent.has_value() || !holding; });
      if (failure_sent) cv.wait_until(lk, *failure_sent + std::chrono::milliseconds(200), [&] { return !holding; });
      return FakeResponse::bytes(bytes);
    }

    std::mutex m;
    std::condition_variable cv;
    bool holding = true;
    std::size_t others_arrived = 0;
    std::size_t others_at_failure = 0;
    std::optional<std::chrono::steady_clock::time_point> failure_sent;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(InstallVersion, AFailingLibraryStopsTheStageAndIsReturnedUnchanged) {
  Fixture f;
  FakeGameSpec spec;
  spec.libraries = 12;
  auto game = make_fake_game(spec);
  f.publish_games({&game});
  auto libs = game.applying_libraries();
  HeldLibraries held(f.server, libs, 5);

  auto r = f.install(game.id);
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "http: HTTP status client error (404 Not Found) for url (" +
                                              f.server.url(url_path(libs[5]->file.url)) + ")");
  EXPECT_FALSE(fs::exists(f.vdir(game.id) / ".installed-v1"));
  // The asset stage, which may have begun beside the libraries, reports nothing.
  for (const auto& e : f.events()) EXPECT_NE(std::get<0>(e), "assets");

  // The downloads under way when the failure came were finished, not cut off: every library the
  // server was asked for is in place, and only the failed one of them is missing.
  EXPECT_GE(held.others_under_way_at_failure(), 1u);
  EXPECT_FALSE(fs::exists(f.library_path(*libs[5])));
  std::size_t present = 0;
  for (std::size_t i = 0; i < libs.size(); ++i) {
    if (i == 5) continue;
    bool requested = f.server.count(url_path(libs[i]->file.url)) > 0;
    EXPECT_EQ(fs::exists(f.library_path(*libs[i])), requested) << i;
    present += requested;
  }
  EXPECT_GE(present, held.others_under_way_at_failure());

  // A second install fetches exactly the libraries still missing, each once.
  held.release();
  f.server.reset_log();
  ASSERT_TRUE(f.install(game.id));
  std::size_t fetched = 0;
  for (const auto* lib : libs) fetched += f.server.count(url_path(lib->file.url));
  EXPECT_EQ(fetched, libs.size() - present);
  EXPECT_EQ(f.server.count(url_path(libs[5]->file.url)), 1u);
}

TEST(InstallVersion, SharedFilesAreFetchedOnceAndCountedForEveryEntry) {
  Fixture f;
  FakeGameSpec spec;
  spec.libraries = 3;
  spec.guarded_libraries = false;
  spec.assets = 60;
  spec.asset_min_size = 64;
  spec.asset_max_size = 128;
  auto game = make_fake_game(spec);
  // Every asset twice under another name, and the first library listed twice.
  Json index = Json::parse(game.asset_index.bytes);
  Json objects = index["objects"];
  for (auto& [name, value] : objects.items()) index["objects"]["copy/" + name] = value;
  replace_asset_index(game, index.dump());
  Json doc = Json::parse(game.version_json);
  doc["libraries"].push_back(doc["libraries"][0]);
  replace_description(game, doc);
  f.publish_games({&game});

  ASSERT_TRUE(f.install(game.id));
  for (const auto& a : game.assets) EXPECT_EQ(f.server.count(url_path(a.file.url)), 1u) << a.name;
  for (const auto& l : game.libraries) EXPECT_EQ(f.server.count(url_path(l.file.url)), 1u) << l.name;
  Events expected = {{"manifest", 1, 1}, {"client", 1, 1}, {"libraries", 4, 4}};
  for (std::uint64_t i = 50; i <= 100; i += 50) expected.emplace_back("assets", i, 120);
  expected.emplace_back("assets", 120, 120);
  EXPECT_EQ(f.events(), expected);
}

TEST(InstallVersion, TwoInstallsOfOneVersionAtOnceFetchEachFileOnce) {
  Fixture f;
  FakeGameSpec spec;
  spec.libraries = 8;
  spec.assets = 200;
  spec.asset_min_size = 256;
  spec.asset_max_size = 1024;
  auto game = make_fake_game(spec);
  f.publish_games({&game});

  auto h1 = std::make_shared<test::RecordingHandle>();
  auto h2 = std::make_shared<test::RecordingHandle>();
  std::promise<Result<VersionMeta>> p1, p2;
  Runtime::shared().spawn(install_into(&p1, f.http, f.root, game.id, ProgressReporter(h1, "a")));
  Runtime::shared().spawn(install_into(&p2, f.http, f.root, game.id, ProgressReporter(h2, "b")));
  auto r1 = p1.get_future().get();
  auto r2 = p2.get_future().get();
  ASSERT_TRUE(r1);
  ASSERT_TRUE(r2);
  for (const auto& a : game.assets) EXPECT_EQ(f.server.count(url_path(a.file.url)), 1u);
  for (const auto* l : game.applying_libraries()) EXPECT_EQ(f.server.count(url_path(l->file.url)), 1u);
  EXPECT_EQ(f.server.count(url_path(game.client_jar.url)), 1u);
  // One of them installed, the other found it installed.
  auto n1 = h1->payloads("install:progress").size();
  auto n2 = h2->payloads("install:progress").size();
  EXPECT_EQ(std::min(n1, n2), 1u);
  EXPECT_GT(std::max(n1, n2), 1u);
}

TEST(InstallVersion, AtMostSixteenObjectsInFlight) {
  Fixture f;
  FakeGameSpec spec;
  spec.libraries = 0;
  spec.guarded_libraries = false;
  spec.assets = 64;
  spec.asset_min_size = 64;
  spec.asset_max_size = 64;
  auto game = make_fake_game(spec);
  f.publish_games({&game});
  for (const auto& a : game.assets)
    f.server.inject(url_path(a.file.url), Fault::delay_by(std::chrono::milliseconds(40)));
  ASSERT_TRUE(f.install(game.id));
  EXPECT_LE(f.server.peak_concurrency(), 16u);
  EXPECT_GE(f.server.peak_concurrency(), 2u);
}
