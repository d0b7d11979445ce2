// The catalogue client, the crash fixes' resolution, the project installs and the FPS boost,
// against a loopback stand-in for the Modrinth API and file host.

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "core/download_hash.hpp"
#include "handlers/mods.hpp"
#include "mods/mod_folder.hpp"
#include "mods/modrinth.hpp"
#include "mods/modrinth_install.hpp"
#include "mods/modrinth_resolve.hpp"
#include "support/fake_modrinth.hpp"
#include "support/fake_server.hpp"
#include "support/fake_services.hpp"
#include "support/recording_handle.hpp"
#include "tuning/fps_boost.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
using quarn::test::RecordingHandle;
using quarn::test::run_task;
using quarn::testing::FakeModrinth;
using quarn::testing::FakeModrinthFile;
using quarn::testing::FakeModrinthProject;
using quarn::testing::FakeResponse;
using quarn::testing::FakeServer;
using quarn::testing::Fault;
namespace fs = std::filesystem;

namespace {

struct CatalogueWorld {
  FakeServer server;
  FakeModrinth modrinth{server};
  std::unique_ptr<CommandHarness> h;

  CatalogueWorld() {
    h = std::make_unique<CommandHarness>(quarn::test::Files{{"launcher-config.json", modrinth.config().dump()}});
  }

  std::string instance(std::string_view loader, std::string_view version = "1.21.4") {
    auto made = h->ok("create_instance", Json{{"name", "I"}, {"versionId", version}}.dump());
    std::string id = made["id"];
    h->ok("set_instance_loader", Json{{"id", id}, {"loader", loader}}.dump());
    return id;
  }
  fs::path mods(const std::string& id) const { return h->root() / "instances" / id / "mods"; }
  std::vector<std::string> jars(const std::string& id) const {
    std::vector<std::string> out;
    if (!fs::exists(mods(id))) return out;
    for (const auto& e : fs::directory_iterator(mods(id))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  HttpClient& http() const { return *h->state().http; }
};

// A launcher-config.json that points the catalogue at a port nobody listens on.
quarn::test::Files unreachable_catalogue() {
  std::uint16_t dead_port;
  {
    FakeServer gone;
    dead_port = static_cast<std::uint16_t>(gone.port());
  }
  Json dead{{"origin_overrides", {{"https://api.modrinth.com", "http://127.0.0.1:" + std::to_string(dead_port)}}}};
  return {{"launcher-config.json", dead.dump()}};
}

TEST(ModrinthClient, RequestTargetsAndHeader) {
  EXPECT_EQ(modrinth_versions_url("sodium", "fabric", "1.21.4"),
            "https://api.modrinth.com/v2/project/sodium/version?loaders=[%22fabric%22]&game_versions=[%221.21.4%22]");
  EXPECT_EQ(modrinth_project_url("a b/c~d.e_f-g"), "https://api.modrinth.com/v2/project/a%20b%2Fc~d.e_f-g");
  // A value can never end its JSON string or the parameter.
  EXPECT_EQ(
      modrinth_versions_url("x", "fabric", "1.0\"]&x=#"),
      "https://api.modrinth.com/v2/project/x/version?loaders=[%22fabric%22]&game_versions=[%221.0%22%5D%26x%3D%23%22]");

  CatalogueWorld w;
  w.modrinth.add({.slug = "a b/c", .id = "ABC", .title = "Spaced"});
  auto v = run_task(fetch_modrinth_versions(w.http(), "a b/c", "fabric", "1.21.4"));
  ASSERT_TRUE(v && *v);
  auto p = run_task(fetch_modrinth_project(w.http(), "ABC"));
  ASSERT_TRUE(p);
  auto log = w.server.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].target, "/v2/project/a%20b%2Fc/version?loaders=[%22fabric%22]&game_versions=[%221.21.4%22]");
  EXPECT_EQ(log[1].target, "/v2/project/ABC");
  for (const auto& r : log) EXPECT_EQ(r.header("User-Agent"), "app.quarn.launcher/0.6 (download.quarn.app)");
}

TEST(ModrinthClient, VersionsAnswersThatCountAsNoVersion) {
  const std::string file =
      R"({"url":"https://cdn.modrinth.com/x.jar","filename":"x.jar","primary":true,"hashes":{"sha1":"ab"}})";
  const std::string version = R"({"id":"V","project_id":"P","version_number":"1","files":[)" + file + "]}";
  struct Row {
    std::string what;
    FakeResponse answer;
    bool found;
  };
  auto json = [](std::string body) { return FakeResponse::bytes(std::move(body), "application/json"); };
  std::vector<Row> rows{
      {"empty list", json("[]"), false},
      {"404", FakeResponse::text("[" + version + "]", 404), false},
      {"500", FakeResponse::text("[" + version + "]", 500), false},
      {"not JSON", json("<html>"), false},
      {"an object", json(version), false},
      {"second version without files", json("[" + version + R"(,{"id":"W","project_id":"P","version_number":"2"}])"),
       false},
      {"file without primary",
       json(
           R"([{"id":"V","project_id":"P","version_number":"1","files":[{"url":"u","filename":"f","hashes":{"sha1":"a"}}]}])"),
       false},
      {"file without sha1",
       json(
           R"([{"id":"V","project_id":"P","version_number":"1","files":[{"url":"u","filename":"f","primary":true,"hashes":{"sha512":"a"}}]}])"),
       false},
      {"null filename",
       json(
           R"([{"id":"V","project_id":"P","version_number":"1","files":[{"url":"u","filename":null,"primary":true,"hashes":{"sha1":"a"}}]}])"),
       false},
      {"repeated id", json(R"([{"id":"V","id":"W","project_id":"P","version_number":"1","files":[]}])"), false},
      {"extra and repeated unknown keys",
       json(R"([{"id":"V","loaders":["fabric"],"loaders":[],"project_id":"P","version_number":"1","files":[)" + file +
            "]}]"),
       true},
      {"two versions", json("[" + version + R"(,{"id":"NEWER","project_id":"P","version_number":"9","files":[]}])"),
       true},
  };
  CatalogueWorld w;
  for (auto& row : rows) {
    w.modrinth.answer_versions("p", row.answer);
    auto v = run_task(fetch_modrinth_versions(w.http(), "p", "fabric", "1.21.4"));
    ASSERT_TRUE(v) << row.what << ": " << display_app_error(v.error());
    EXPECT_EQ(v->has_value(), row.found) << row.what;
    if (*v) {
      EXPECT_EQ((*v)->id, "V") << row.what;
    }
  }
  // A body that breaks off is unreadable, not a transport failure.
  w.modrinth.answer_versions("p", json("[" + version + "]"));
  w.server.inject("/v2/project/p/version", Fault::cut_off(), 1);
  auto cut = run_task(fetch_modrinth_versions(w.http(), "p", "fabric", "1.21.4"));
  ASSERT_TRUE(cut);
  EXPECT_FALSE(*cut);
}

TEST(ModrinthClient, ProjectAnswersAndThePrimaryFileRule) {
  CatalogueWorld w;
  struct Row {
    std::string body;
    int status;
    std::optional<ModrinthProjectLite> want;
  };
  for (const auto& row :
       std::vector<Row>{{R"({"title":"Sodium","icon_url":"https://x/i.png","slug":"sodium"})", 200,
                         ModrinthProjectLite{"Sodium", "https://x/i.png"}},
                        {R"({"title":"Sodium"})", 200, ModrinthProjectLite{"Sodium", std::nullopt}},
                        {R"({"title":"Sodium","icon_url":null})", 200, ModrinthProjectLite{"Sodium", std::nullopt}},
                        {R"({"icon_url":"x"})", 200, std::nullopt},
                        {R"({"title":"A","title":"B"})", 200, std::nullopt},
                        {R"({"title":"Sodium"})", 500, std::nullopt}}) {
    w.modrinth.answer_project("P", FakeResponse::bytes(row.body, "application/json"));
    if (row.status != 200) w.server.inject("/v2/project/P", Fault::status_code(row.status), 1);
    auto p = run_task(fetch_modrinth_project(w.http(), "P"));
    EXPECT_EQ(p.has_value(), row.want.has_value()) << row.body;
    if (p && row.want) {
      EXPECT_EQ(*p, *row.want);
    }
    if (!p) {
      EXPECT_EQ(p.error().kind, ErrorKind::Http) << row.body;
    }
  }

  ModrinthVersionLite v{
      "V", "P", "1", {{"u1", "a.jar", false, {"1"}}, {"u2", "b.jar", true, {"2"}}, {"u3", "c.jar", true, {"3"}}}};
  ASSERT_NE(primary_file(v), nullptr);
  EXPECT_EQ(primary_file(v)->filename, "b.jar");
  v.files = {{"u1", "a.jar", false, {"1"}}};
  EXPECT_EQ(primary_file(v), nullptr);
  v.files.clear();
  EXPECT_EQ(primary_file(v), nullptr);
}

TEST(ModrinthResolve, LoaderAndGameVersionOfTheInstance) {
  CatalogueWorld w;
  w.modrinth.add({.slug = "sodium", .id = "AANobbMI", .title = "Sodium", .icon_url = "https://cdn.modrinth.com/i.png"});
  struct Row {
    std::string loader;
    std::string asked;
  };
  for (const auto& [loader, asked] : std::vector<Row>{{"vanilla", "fabric"},
                                                      {"fabric", "fabric"},
                                                      {"quilt", "quilt"},
                                                      {"forge", "forge"},
                                                      {"neoforge", "neoforge"}}) {
    auto id = w.instance(loader, "1.21.4");
    w.server.reset_log();
    auto r = run_task(resolve_modrinth_mod(w.http(), w.h->root(), *w.h->state().instances, id, "sodium"));
    ASSERT_TRUE(r) << display_app_error(r.error());
    EXPECT_TRUE(*r);
    auto asks = w.modrinth.versions_requests();
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].first, "sodium");
    EXPECT_EQ(asks[0].second, "loaders=[%22" + asked + "%22]&game_versions=[%221.21.4%22]") << loader;
    auto list = w.h->ok("list_instance_mods", Json{{"instanceId", id}}.dump());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], Json::parse(R"({"filename":"sodium-1.0.0.jar","size":19,"enabled":true,"project_id":"AANobbMI",
        "version_id":"ver1","version_number":"1.0.0","project_title":"Sodium","icon_url":"https://cdn.modrinth.com/i.png"})"));
  }
  EXPECT_EQ(
      run_task(resolve_modrinth_mod(w.http(), w.h->root(), *w.h->state().instances, "no-such-id", "sodium")).error(),
      AppError::instance_not_found("no-such-id"));
}

TEST(ModrinthResolve, OutcomesTable) {
  CatalogueWorld w;
  auto id = w.instance("fabric");
  // An outdated jar stays beside the new one.
  fs::create_directories(w.mods(id));
  std::ofstream(w.mods(id) / "sodium-0.5.8.jar") << "old";

  w.modrinth.add({.slug = "sodium",
                  .id = "AANobbMI",
                  .title = "Sodium",
                  .version_number = "0.6.0",
                  .files = {{"sodium-0.6.0.jar", "new sodium"}}});
  w.modrinth.add({.slug = "noprimary", .id = "NP", .title = "No primary", .files = {{"np.jar", "x", false}}});
  w.modrinth.add({.slug = "badhash", .id = "BH", .title = "Bad hash", .files = {{"bh.jar", "right bytes"}}});
  w.modrinth.add({.slug = "noproject", .id = "NOP", .title = "Unseen", .files = {{"nop.jar", "nop"}}});
  w.modrinth.answer_versions("empty", FakeResponse::json(Json::array()));
  w.modrinth.answer_project("NOP", FakeResponse::text("down", 500));
  w.server.inject("/data/BH/bh.jar", Fault::wrong_bytes());
  // The catalogue declares 5000 bytes; the file host sends without end.
  w.modrinth.add({.slug = "endless", .id = "EL", .title = "Endless", .files = {{"el.jar", std::string(5000, 'j')}}});
  w.server.inject("/data/EL/el.jar", Fault::huge_body(5ull * 1000 * 1000 * 1000, false));

  auto resolve = [&](std::string mod) {
    return run_task(resolve_modrinth_mod(w.http(), w.h->root(), *w.h->state().instances, id, std::move(mod)));
  };

  w.server.reset_log();
  EXPECT_EQ(resolve("unknown-mod"), false);
  EXPECT_EQ(w.modrinth.project_requests(), 0u);
  EXPECT_EQ(resolve("empty"), false);

  w.server.reset_log();
  auto np = resolve("noprimary");
  ASSERT_FALSE(np);
  EXPECT_EQ(display_app_error(np.error()), "no files");
  EXPECT_EQ(w.modrinth.project_requests(), 1u);

  auto bh = resolve("badhash");
  ASSERT_FALSE(bh);
  EXPECT_EQ(display_app_error(bh.error()), "hash mismatch for " + (w.mods(id) / "bh.jar").string());

  auto el = resolve("endless");
  ASSERT_FALSE(el);
  EXPECT_NE(display_app_error(el.error())
                .find("the body is longer than the 5000 bytes expected for " + (w.mods(id) / "el.jar").string()),
            std::string::npos)
      << display_app_error(el.error());

  EXPECT_EQ(resolve("noproject"), true);
  EXPECT_EQ(resolve("sodium"), true);
  EXPECT_EQ(w.jars(id), (std::vector<std::string>{"nop.jar", "sodium-0.5.8.jar", "sodium-0.6.0.jar"}));
  auto meta = run_task(read_mod_meta(w.h->root(), id));
  EXPECT_EQ(meta.mods.at("nop.jar"), (ModEntryMeta{"NOP", "ver1", "1.0.0", std::nullopt, std::nullopt}));
  EXPECT_EQ(meta.mods.at("sodium-0.6.0.jar").project_title, "Sodium");

  // No answer at all: Http.
  CommandHarness offline(unreachable_catalogue());
  auto made = offline.ok("create_instance", R"({"name":"x","versionId":"1.21.4"})");
  auto r = run_task(
      resolve_modrinth_mod(*offline.state().http, offline.root(), *offline.state().instances, made["id"], "sodium"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Http);
  EXPECT_TRUE(display_app_error(r.error()).starts_with("http: error sending request for url"))
      << display_app_error(r.error());
}

std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> progress_of(const RecordingHandle& events,
                                                                               const std::string& id) {
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> out;
  for (const auto& p : events.payloads("install:progress")) {
    EXPECT_EQ(p["instance_id"], id);
    out.emplace_back(p["stage"], p["current"], p["total"]);
  }
  return out;
}

TEST(FpsBoost, FabricInstallsInOrderAndReportsEverySkip) {
  CatalogueWorld w;
  auto id = w.instance("fabric", "1.21.4");
  auto list = performance_mods_for_loader(Loader::Fabric);
  ASSERT_TRUE(list);
  for (const auto& slug : list->mods)
    if (slug != "immediatelyfast") w.modrinth.add({.slug = slug, .id = "id-" + slug, .title = "T " + slug});
  // krypton's bytes are spoiled; entityculling's project is unknown; dynamic-fps has no primary file.
  w.server.inject("/data/id-krypton/krypton-1.0.0.jar", Fault::wrong_bytes());
  w.modrinth.answer_project("id-entityculling", FakeResponse::text("nope", 404));
  w.modrinth.add(
      {.slug = "dynamic-fps", .id = "id-dynamic-fps", .title = "Dynamic FPS", .files = {{"d.jar", "d", false}}});

  auto events = std::make_shared<RecordingHandle>();
  auto report = run_task(fps_boost(events, w.http(), w.h->root(), *w.h->state().instances, id, nullptr));
  ASSERT_TRUE(report) << display_app_error(report.error());
  EXPECT_EQ(report->installed, (std::vector<std::string>{"T sodium", "T lithium", "T ferrite-core", "entityculling",
                                                         "T loadmyresources"}));
  EXPECT_EQ(report->skipped,
            (std::vector<SkippedMod>{{"dynamic-fps", "kein primary file", std::nullopt},
                                     {"immediatelyfast", "keine Version für 1.21.4 + fabric", std::nullopt},
                                     {"krypton", "hash mismatch for " + (w.mods(id) / "krypton-1.0.0.jar").string(),
                                      AppError::hash_mismatch((w.mods(id) / "krypton-1.0.0.jar").string())}}));
  auto progress = progress_of(*events, id);
  ASSERT_EQ(progress.size(), 9u);
  for (std::uint64_t i = 0; i < 8; ++i)
    EXPECT_EQ(progress[i], std::make_tuple("fps:" + list->mods[i], i, std::uint64_t{8}));
  EXPECT_EQ(progress[8], std::make_tuple(std::string("fps:done"), std::uint64_t{8}, std::uint64_t{8}));
  EXPECT_EQ(to_compact(to_reply_json(*report)).substr(0, 27), R"({"installed":["T sodium","T)");

  // The metadata carries the slug as title where the project was unknown.
  auto meta = run_task(read_mod_meta(w.h->root(), id));
  EXPECT_EQ(meta.mods.at("entityculling-1.0.0.jar").project_title, "entityculling");
  EXPECT_EQ(meta.mods.at("entityculling-1.0.0.jar").icon_url, std::nullopt);
  EXPECT_EQ(w.jars(id).size(), 5u);

  // Through the dispatcher the reply has the report's keys in order.
  auto reply = w.h->ok("fps_boost", Json{{"instanceId", id}}.dump());
  EXPECT_EQ(reply["installed"].size(), 5u);
  EXPECT_EQ(reply["skipped"][0],
            Json::parse(R"({"mod_id":"dynamic-fps","reason":"kein primary file","failure":null})"));
  EXPECT_EQ(reply["skipped"][2]["failure"], Json::parse(R"({"kind":"download_corrupt","path":")" +
                                                        (w.mods(id) / "krypton-1.0.0.jar").string() + R"("})"));
}

// On a train: the catalogue cannot be reached, so every mod is skipped for one cause, which each
// entry names beside curl's text (the service as the launcher asked for it).
TEST(FpsBoost, OfflineEverySkipCarriesTheOneCause) {
  CommandHarness offline(unreachable_catalogue());
  auto made = offline.ok("create_instance", R"({"name":"x","versionId":"1.21.4"})");
  std::string id = made["id"];
  offline.ok("set_instance_loader", Json{{"id", id}, {"loader", "fabric"}}.dump());
  auto reply = offline.ok("fps_boost", Json{{"instanceId", id}}.dump());
  EXPECT_EQ(reply["installed"], Json::array());
  ASSERT_EQ(reply["skipped"].size(), 8u) << reply.dump();
  for (const auto& skip : reply["skipped"]) {
    EXPECT_TRUE(skip["reason"].get<std::string>().starts_with("http: error sending request for url")) << skip;
    EXPECT_EQ(skip["failure"]["kind"], "connection_refused") << skip;
    EXPECT_EQ(skip["failure"]["host"], "api.modrinth.com") << skip;
  }
}

// A catalogue that connects and never answers: the first mod waits out its time-out once, and the
// others fail with the same cause at once instead of each waiting its own.
TEST(FpsBoost, ASilentCatalogueIsWaitedForOnce) {
  CatalogueWorld w;
  auto id = w.instance("fabric", "1.21.4");
  auto list = performance_mods_for_loader(Loader::Fabric);
  ASSERT_TRUE(list);
  for (const auto& slug : list->mods) w.modrinth.add({.slug = slug, .id = "id-" + slug, .title = "T " + slug});
  w.server.inject("/v2/project/lithium/version", Fault::delay_by(std::chrono::minutes(5)), 1);
  auto config = quarn::testing::http_config_from(w.modrinth.config());
  config.low_speed_time = std::chrono::seconds(1);
  auto http = HttpClient::create(config);
  ASSERT_TRUE(http);

  auto report = run_task(install_modrinth_projects(nullptr, **http, w.h->root(), id, "1.21.4", "fabric", list->mods));
  EXPECT_EQ(report.installed, std::vector<std::string>{"T sodium"});
  ASSERT_EQ(report.skipped.size(), 7u);
  for (const auto& skip : report.skipped) {
    ASSERT_TRUE(skip.error) << skip.mod_id;
    EXPECT_EQ(failure_cause(*skip.error), Cause::TimedOut) << skip.mod_id;
    EXPECT_EQ(*skip.error, *report.skipped.front().error) << skip.mod_id;
  }
  EXPECT_EQ(report.skipped.back().mod_id, "loadmyresources");
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(w.modrinth.versions_requests().size(), 2u);
}

// The page's cancel ends the request that waits and the run; what was installed stays, and the
// mods not reached are in no list. A cancel for a job that is not running finds nothing.
TEST(FpsBoost, CancelEndsTheWaitingRequestAndTheRun) {
  CatalogueWorld w;
  auto id = w.instance("fabric", "1.21.4");
  auto list = performance_mods_for_loader(Loader::Fabric);
  ASSERT_TRUE(list);
  for (const auto& slug : list->mods) w.modrinth.add({.slug = slug, .id = "id-" + slug, .title = "T " + slug});
  w.server.inject("/v2/project/ferrite-core/version", Fault::delay_by(std::chrono::minutes(5)), 1);

  auto running = std::async(std::launch::async, [&w, &id] {
    return w.h->ok("fps_boost", Json{{"instanceId", id}, {"jobId", "boost-1"}}.dump());
  });
  while (w.modrinth.versions_requests().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(w.h->ok("cancel_job", R"({"jobId":"boost-1"})"), Json(true));
  auto reply = running.get();
  EXPECT_EQ(reply["installed"], Json::array({"T sodium", "T lithium"}));
  EXPECT_EQ(reply["skipped"], Json::array());
  EXPECT_EQ(reply["cancelled"], true);
  EXPECT_EQ(w.modrinth.versions_requests().size(), 3u);
  EXPECT_EQ(w.jars(id).size(), 2u);
  for (const auto& name : w.jars(id)) EXPECT_FALSE(name.ends_with(".part")) << name;

  EXPECT_EQ(w.h->ok("cancel_job", R"({"jobId":"boost-1"})"), Json(false));
  EXPECT_EQ(w.h->ok("fps_boost", Json{{"instanceId", id}}.dump())["cancelled"], false);
}

TEST(FpsBoost, LoadersRefusalsAndAnEmptyList) {
  CatalogueWorld w;
  auto forge = w.instance("neoforge", "1.20.1");
  auto events = std::make_shared<RecordingHandle>();
  auto report = run_task(fps_boost(events, w.http(), w.h->root(), *w.h->state().instances, forge, nullptr));
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->installed.empty());
  ASSERT_EQ(report->skipped.size(), 5u);
  EXPECT_EQ(report->skipped[0], (SkippedMod{"embeddium", "keine Version für 1.20.1 + neoforge", std::nullopt}));
  auto asks = w.modrinth.versions_requests();
  ASSERT_EQ(asks.size(), 5u);
  EXPECT_EQ(asks[3].first, "modernfix");
  EXPECT_EQ(asks[3].second, "loaders=[%22neoforge%22]&game_versions=[%221.20.1%22]");
  EXPECT_EQ(progress_of(*events, forge).back(),
            std::make_tuple(std::string("fps:done"), std::uint64_t{5}, std::uint64_t{5}));
  EXPECT_EQ(performance_mods_for_loader(Loader::Quilt)->loader, "quilt");
  EXPECT_EQ(performance_mods_for_loader(Loader::Quilt)->mods, performance_mods_for_loader(Loader::Fabric)->mods);
  EXPECT_EQ(performance_mods_for_loader(Loader::Forge)->mods, performance_mods_for_loader(Loader::NeoForge)->mods);

  auto vanilla = w.instance("vanilla");
  w.server.reset_log();
  auto quiet = std::make_shared<RecordingHandle>();
  auto refused = run_task(fps_boost(quiet, w.http(), w.h->root(), *w.h->state().instances, vanilla, nullptr));
  ASSERT_FALSE(refused);
  EXPECT_EQ(display_app_error(refused.error()),
            "FPS-Boost braucht einen Mod-Loader. Wechsle zu Fabric/Quilt/NeoForge/Forge.");
  EXPECT_TRUE(quiet->events().empty());
  EXPECT_EQ(w.server.request_count(), 0u);
  EXPECT_EQ(w.h->error("fps_boost", R"({"instanceId":"0000000e-0000-4000-8000-000000000000"})"),
            "instance not found: 0000000e-0000-4000-8000-000000000000");

  auto none = std::make_shared<RecordingHandle>();
  auto empty = run_task(install_modrinth_projects(none, w.http(), w.h->root(), vanilla, "1.21.4", "fabric", {}));
  EXPECT_EQ(empty, ModrinthInstallReport{});
  EXPECT_EQ(progress_of(*none, vanilla),
            (std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>{{"fps:done", 0, 0}}));
  EXPECT_EQ(w.server.request_count(), 0u);
}

}  // namespace
