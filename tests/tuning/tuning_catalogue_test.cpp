// The tuning commands that fetch mods: the lag fix, the hardcore pack (also before a launch) and
// the mega boost, against loopback stand-ins for the catalogue and the maker's server.

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/download_hash.hpp"
#include "instance/manage.hpp"
#include "support/command_harness.hpp"
#include "support/fake_modrinth.hpp"
#include "support/fake_server.hpp"
#include "mods/modrinth_install.hpp"
#include "support/fake_services.hpp"
#include "support/recording_handle.hpp"
#include "tuning/lag_fix.hpp"
#include "tuning/mega_boost.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
using quarn::test::RecordingHandle;
using quarn::test::run_task;
using quarn::testing::FakeModrinth;
using quarn::testing::FakeModrinthFile;
using quarn::testing::FakeResponse;
using quarn::testing::FakeServer;
using quarn::testing::Fault;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "old";
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct World {
  FakeServer server;
  FakeModrinth modrinth{server};
  std::unique_ptr<CommandHarness> h;

  explicit World(bool with_maker_server = true) {
    Json config = modrinth.config();
    if (with_maker_server) {
      config["origin_overrides"]["https://download.maker.test"] = server.origin();
      config["download_server"] = "https://download.maker.test";
    }
    h = std::make_unique<CommandHarness>(quarn::test::Files{{"launcher-config.json", config.dump()}});
  }
  std::string instance(std::string_view name, std::string_view loader) {
    std::string id = h->ok("create_instance", Json{{"name", name}, {"versionId", "1.21.4"}}.dump())["id"];
    h->ok("set_instance_loader", Json{{"id", id}, {"loader", loader}}.dump());
    return id;
  }
  fs::path mods(const std::string& id) const { return h->root() / "instances" / id / "mods"; }
};

TEST(LagFix, MarkersAndFileNameRules) {
  std::vector<std::string> names{"moreculling-fabric-1.21.jar", "noisium-2.3.jar.disabled", "debugify-backup",
                                 "better-moreculling.jar"};
  EXPECT_TRUE(lag_fix_mod_present(LAG_FIX_MODS[0], names));
  EXPECT_TRUE(lag_fix_mod_present(LAG_FIX_MODS[1], names));
  EXPECT_TRUE(lag_fix_mod_present(LAG_FIX_MODS[5], names));
  EXPECT_FALSE(lag_fix_mod_present(LAG_FIX_MODS[0], {"better-moreculling.jar"}));
  EXPECT_TRUE(lag_fix_mod_present(LAG_FIX_MODS[2], {"ebe-anything"}));
  EXPECT_EQ(lag_fix_file_name("mod-1.0%2Bmc1.21.jar"), "mod-1.0+mc1.21.jar");
  EXPECT_EQ(lag_fix_file_name("mod-1.0%2bmc1.21%20.jar"), "mod-1.0%2bmc1.21%20.jar");
}

TEST(LagFix, EveryBundleEntryLandsInExactlyOneList) {
  World w;
  auto vanilla = w.instance("V", "vanilla");
  EXPECT_EQ(
      w.h->call("tuning_install_lag_fix", Json{{"instanceId", vanilla}}.dump()).json,
      R"({"installed":[],"already_present":[],"skipped":[],"errors":["Vanilla-Instance: keine Mod-Installation möglich"],)"
      R"("failures":[{"item":"","failure":{"kind":"other"}}],"cancelled":false})");
  EXPECT_TRUE(fs::is_directory(w.mods(vanilla)));
  EXPECT_EQ(w.server.request_count(), 0u);

  auto id = w.instance("F", "fabric");
  touch(w.mods(id) / "MoreCulling-fabric-1.21.jar");
  touch(w.mods(id) / "noisium-2.3.jar.disabled");
  fs::create_directories(w.mods(id) / "debugify-backup");
  // The catalogue's file name carries an encoded "+"; the jar is stored under the decoded name.
  w.modrinth.add({.slug = "ebe", .id = "EBE", .title = "EBE", .files = {{"ebe.jar", "ebe bytes"}}});
  w.modrinth.answer_versions(
      "ebe",
      FakeResponse::json(Json::array({{{"files", Json::array({{{"url", w.modrinth.file_url("EBE", "ebe.jar")},
                                                               {"filename", "ebe-1.0%2Bmc1.21.jar"},
                                                               {"primary", true},
                                                               {"hashes", {{"sha1", sha1_hex("ebe bytes")}}}}})}}})));
  w.modrinth.add({.slug = "yacl", .id = "YACL", .title = "YACL", .files = {{"..", "x"}}});
  w.modrinth.add(
      {.slug = "cloth-config", .id = "CLOTH", .title = "Cloth", .files = {{"cloth-config-15.jar", "cloth"}}});
  w.modrinth.answer_versions("vmp-fabric", FakeResponse::bytes("[]", "application/json"));
  // A digest that does not match the served bytes: nothing is written.
  w.modrinth.answer_versions("sodium-shadowy-path-blocks",
                             FakeResponse::json(Json::array(
                                 {{{"files", Json::array({{{"url", w.modrinth.file_url("CLOTH", "cloth-config-15.jar")},
                                                           {"filename", "shadowy.jar"},
                                                           {"hashes", {{"sha1", std::string(40, '0')}}}}})}}})));
  auto r = w.h->ok("tuning_install_lag_fix", Json{{"instanceId", id}}.dump());
  EXPECT_EQ(r["installed"], Json::array({"ebe-1.0+mc1.21.jar", "cloth-config-15.jar"}));
  EXPECT_EQ(r["already_present"], Json::array({"moreculling", "noisium", "debugify"}));
  EXPECT_EQ(r["skipped"], Json::array({"vmp-fabric: keine 1.21.x-fabric-version verfügbar"}));
  ASSERT_EQ(r["errors"].size(), 3u) << r.dump();
  EXPECT_EQ(r["errors"][0], "dimension-leak-fix: modrinth http 404 Not Found");
  EXPECT_EQ(r["errors"][1], "sodium-shadowy-path-blocks: hash mismatch for " + (w.mods(id) / "shadowy.jar").string());
  EXPECT_EQ(r["errors"][2], "yacl: invalid filename");
  // Beside each text, the item and its cause, for the page to say each cause once.
  EXPECT_EQ(r["failures"],
            Json::parse(R"([{"item":"dimension-leak-fix","failure":{"kind":"http_status","host":"api.modrinth.com",)"
                        R"("status":404,"path":"/v2/project/dimension-leak-fix/version"}},)"
                        R"({"item":"sodium-shadowy-path-blocks","failure":{"kind":"download_corrupt","path":")" +
                        (w.mods(id) / "shadowy.jar").string() +
                        R"("}},{"item":"yacl","failure":{"kind":"unsafe_path","path":".."}}])"));
  EXPECT_EQ(read_file(w.mods(id) / "ebe-1.0+mc1.21.jar").value(), "ebe bytes");
  EXPECT_FALSE(fs::exists(w.mods(id) / "shadowy.jar"));
  for (const auto& name : listing(w.mods(id))) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  // The query names the instance's game version and loader as one-element JSON arrays.
  auto requests = w.modrinth.versions_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().second, "loaders=[%22fabric%22]&game_versions=[%221.21.4%22]");
  EXPECT_EQ(w.h->error("tuning_install_lag_fix", R"({"instanceId":"0000000f-0000-4000-8000-000000000000"})"),
            "instance 0000000f-0000-4000-8000-000000000000 not found");
}

// A catalogue that connects and never answers is waited for once; the entries after it fail with
// the same cause without a request. The page's cancel ends the waiting request and the run.
TEST(LagFix, ASilentCatalogueIsWaitedForOnceAndACancelEndsTheRun) {
  World w;
  auto id = w.instance("F", "fabric");
  for (const auto& mod : LAG_FIX_MODS) w.modrinth.add({.slug = std::string(mod.slug), .id = std::string(mod.slug)});
  w.server.inject("/v2/project/noisium/version", Fault::delay_by(std::chrono::minutes(5)), 1);
  auto config = quarn::testing::http_config_from(w.modrinth.config());
  config.low_speed_time = std::chrono::seconds(1);
  auto http = HttpClient::create(config);
  ASSERT_TRUE(http);
  std::optional<Instance> instance;
  for (const auto& i : run_task(copy_instance_list(*w.h->state().instances)))
    if (i.id == id) instance = i;
  ASSERT_TRUE(instance);
  auto r = run_task(install_lag_fix(**http, w.h->root(), *instance, nullptr));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->installed.size(), 1u);
  ASSERT_EQ(r->failures.size(), LAG_FIX_MODS.size() - 1);
  for (const auto& f : r->failures) {
    EXPECT_EQ(failure_cause(f.error), Cause::TimedOut) << f.item;
    EXPECT_EQ(f.error, r->failures.front().error) << f.item;
  }
  EXPECT_EQ(w.modrinth.versions_requests().size(), 2u);

  // Again through the command, with a cancel while the third entry waits.
  auto other = w.instance("G", "fabric");
  w.server.reset_log();
  w.server.inject("/v2/project/ebe/version", Fault::delay_by(std::chrono::minutes(5)), 1);
  auto running = std::async(std::launch::async, [&w, &other] {
    return w.h->ok("tuning_install_lag_fix", Json{{"instanceId", other}, {"jobId", "lag-1"}}.dump());
  });
  while (w.modrinth.versions_requests().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(w.h->ok("cancel_job", R"({"jobId":"lag-1"})"), Json(true));
  auto reply = running.get();
  EXPECT_EQ(reply["installed"].size(), 2u) << reply.dump();
  EXPECT_EQ(reply["errors"], Json::array());
  EXPECT_EQ(reply["cancelled"], true);
  EXPECT_EQ(w.modrinth.versions_requests().size(), 3u);
  for (const auto& name : listing(w.mods(other))) EXPECT_FALSE(name.ends_with(".part")) << name;
}

std::string manifest_with(const World& w, const std::string& good_sha1) {
  return Json{
      {"mods",
       Json::array(
           {{{"file", "fabric-api-0.1+1.21.4.jar"}, {"url", w.server.url("/jars/fabric-api.jar")}, {"sha1", good_sha1}},
            {{"file", "nodigest.jar"}, {"url", w.server.url("/jars/fabric-api.jar")}, {"sha1", nullptr}},
            {{"file", "wrong.jar"}, {"url", w.server.url("/jars/fabric-api.jar")}, {"sha1", std::string(40, 'a')}},
            {{"file", "present.jar"}, {"url", w.server.url("/jars/none")}, {"sha1", good_sha1}},
            {{"file", "a/b.jar"}, {"url", w.server.url("/jars/none")}, {"sha1", good_sha1}}})}}
      .dump();
}

TEST(HardcorePack, CommandCreatesTheInstanceMovesConflictsAsideAndFetchesWhatIsMissing) {
  World w;
  std::string jar = "fabric api bytes";
  w.server.serve("/hardcore-mods/manifest.json", manifest_with(w, sha1_hex(jar)), "application/json");
  w.server.serve("/jars/fabric-api.jar", jar, "application/java-archive");
  auto other = w.instance("hardcore server", "forge");  // another name: not the pack's instance
  (void)other;

  // The instance is created first: its id is needed for the folder.
  auto first = w.h->call("tuning_install_hardcore");
  ASSERT_TRUE(first.ok) << first.json;
  auto instances = w.h->ok("list_instances");
  ASSERT_EQ(instances.size(), 2u);
  auto& hc = instances[1];
  EXPECT_EQ(hc["name"], "Hardcore Server");
  EXPECT_EQ(hc["version_id"], "1.21.4");
  EXPECT_EQ(hc["loader"], "fabric");
  std::string id = hc["id"];
  auto mods = w.mods(id);
  touch(mods / "Frostiful-1.2.jar");
  touch(mods / "Frostiful-1.2.jar.disabled");
  touch(mods / "fabric-api-0.1_1.21.4.jar");
  touch(mods / "present.jar");
  // A conflicting jar that cannot be moved aside is reported: a copy switched off earlier holds
  // the new name and is kept as it is.
  touch(mods / "Thermoo-1.jar");
  std::ofstream(mods / "Thermoo-1.jar.disabled-konflikt") << "switched off earlier";
  fs::remove(mods / "fabric-api-0.1+1.21.4.jar");

  auto r = w.h->ok("tuning_install_hardcore");
  EXPECT_EQ(r["instance_id"], id);
  EXPECT_EQ(r["installed"], Json::array({"fabric-api-0.1+1.21.4.jar"}));
  EXPECT_EQ(r["already"], 1);
  std::vector<std::string> disabled = r["disabled"];
  std::sort(disabled.begin(), disabled.end());
  EXPECT_EQ(disabled, (std::vector<std::string>{"Frostiful-1.2.jar", "fabric-api-0.1_1.21.4.jar"}));
  ASSERT_EQ(r["errors"].size(), 4u) << r.dump();
  EXPECT_TRUE(r["errors"][0].get<std::string>().starts_with("Thermoo-1.jar: io: ")) << r["errors"][0];
  EXPECT_EQ(r["errors"][1], "nodigest.jar: hash mismatch for " + (mods / "nodigest.jar").string());
  EXPECT_EQ(r["errors"][2], "wrong.jar: hash mismatch for " + (mods / "wrong.jar").string());
  EXPECT_EQ(r["errors"][3], "a/b.jar: invalid filename");
  ASSERT_EQ(r["failures"].size(), 4u);
  EXPECT_EQ(r["failures"][0]["item"], "Thermoo-1.jar");
  // The cause is the name that is taken.
  EXPECT_EQ(r["failures"][0]["failure"],
            (Json{{"kind", "file_exists"}, {"path", (mods / "Thermoo-1.jar.disabled-konflikt").string()}}));
  EXPECT_EQ(r["failures"][1]["failure"]["kind"], "download_corrupt");
  EXPECT_EQ(r["failures"][3], Json::parse(R"({"item":"a/b.jar","failure":{"kind":"unsafe_path","path":"a/b.jar"}})"));
  EXPECT_EQ(listing(mods),
            (std::vector<std::string>{"Frostiful-1.2.jar.disabled", "Frostiful-1.2.jar.disabled-konflikt",
                                      "Thermoo-1.jar", "Thermoo-1.jar.disabled-konflikt", "fabric-api-0.1+1.21.4.jar",
                                      "fabric-api-0.1_1.21.4.jar.disabled-duplikat", "present.jar"}));
  EXPECT_EQ(read_file(mods / "fabric-api-0.1+1.21.4.jar").value(), jar);
  EXPECT_EQ(read_file(mods / "Thermoo-1.jar.disabled-konflikt").value(), "switched off earlier");
  EXPECT_EQ(w.h->ok("list_instances").size(), 2u) << "a second run finds the instance";
}

TEST(HardcorePack, AFailedInstallLeavesNothingBehind) {
  World none(false);
  auto err = none.h->error("tuning_install_hardcore");
  EXPECT_EQ(err,
            R"(http: no download server is configured for the hardcore pack (launcher-config.json "download_server"))");
  EXPECT_EQ(none.h->call("tuning_install_hardcore").failure,
            R"({"kind":"not_configured","subject":"download_server"})");
  EXPECT_EQ(none.h->ok("list_instances"), Json::array());
  EXPECT_EQ(listing(none.h->root() / "instances"), std::vector<std::string>{});
  EXPECT_EQ(none.server.request_count(), 0u);

  World w;
  w.server.serve("/hardcore-mods/manifest.json", R"({"mods":[{"file":"a.jar","url":"u","url":"v"}]})",
                 "application/json");
  err = w.h->error("tuning_install_hardcore");
  EXPECT_TRUE(err.starts_with("http: error decoding response body for url (")) << err;
  EXPECT_EQ(w.h->ok("list_instances"), Json::array());
  EXPECT_EQ(read_file(w.h->root() / "instances.json").value().find("Hardcore"), std::string::npos);

  // An existing instance stays, on the loader it had.
  auto forge = w.instance("Hardcore Server", "forge");
  EXPECT_FALSE(w.h->call("tuning_install_hardcore").ok);
  auto instances = w.h->ok("list_instances");
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0]["id"], forge);
  EXPECT_EQ(instances[0]["loader"], "forge");

  // A new instance that gets none of its jars goes again, and the reply is the failure that says
  // why (no success naming an instance that is gone).
  World empty;
  empty.server.serve(
      "/hardcore-mods/manifest.json",
      Json{{"mods",
            Json::array(
                {{{"file", "a.jar"}, {"url", empty.server.url("/jars/missing.jar")}, {"sha1", std::string(40, 'a')}}})}}
          .dump(),
      "application/json");
  auto r = empty.h->call("tuning_install_hardcore");
  EXPECT_FALSE(r.ok) << r.json;
  EXPECT_TRUE(r.json.starts_with(R"("http: )")) << r.json;
  EXPECT_NE(r.failure.find(R"("kind":"http_status")"), std::string::npos) << r.failure;
  EXPECT_EQ(empty.h->ok("list_instances"), Json::array());
  EXPECT_EQ(listing(empty.h->root() / "instances"), std::vector<std::string>{});
}

// The first save fails (instances.json cannot be replaced): nothing of the new instance stays,
// neither in the list nor as a folder, and no later save writes it.
TEST(HardcorePack, AFailedFirstSaveLeavesNothingBehind) {
  World w;
  fs::create_directory(w.h->root() / "instances.json");
  auto err = w.h->error("tuning_install_hardcore");
  EXPECT_TRUE(err.starts_with("io: ")) << err;
  EXPECT_EQ(w.h->ok("list_instances"), Json::array());
  EXPECT_EQ(listing(w.h->root() / "instances"), std::vector<std::string>{});
  EXPECT_EQ(w.server.request_count(), 0u);
  fs::remove(w.h->root() / "instances.json");
  w.h->ok("create_instance", R"({"name":"Other","versionId":"1.21"})");
  auto listed = w.h->ok("list_instances");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Other");
}

TEST(MegaBoost, NvidiumComesFirstOnAMeshShaderCardUnderFabric) {
  World w;
  auto id = w.instance("F", "fabric");
  for (const char* slug : {"nvidium", "sodium", "lithium"})
    w.modrinth.add(
        {.slug = slug, .id = std::string(slug) + "-id", .title = slug == std::string("nvidium") ? "Nvidium" : slug});
  auto events = std::make_shared<RecordingHandle>();
  auto rtx = [] { return GpuInfo{"NVIDIA", "NVIDIA GeForce RTX 4070", true}; };
  const auto& s = w.h->state();
  auto r = run_task(mega_boost(events, *s.http, *s.root, *s.instances, id, rtx));
  ASSERT_TRUE(r) << display_app_error(r.error());
  EXPECT_TRUE(r->nvidium_installed);
  auto stages = events->payloads("install:progress");
  ASSERT_EQ(stages.size(), 10u);
  EXPECT_EQ(stages[0]["stage"], "fps:nvidium");
  EXPECT_EQ(stages[0]["current"], 0);
  EXPECT_EQ(stages[0]["total"], 9);
  EXPECT_EQ(stages[9]["stage"], "fps:done");
  auto dir = w.h->root() / "instances" / id;
  EXPECT_EQ(read_file(dir / "config" / "nvidium.properties").value(), "translucency-sort = true\nbfs = true\n");
  EXPECT_TRUE(fs::exists(dir / "config" / "sodium-options.json"));
  EXPECT_TRUE(read_file(dir / "options.txt").value().starts_with("renderDistance:6\n"));

  // Without mesh shaders: no Nvidium, no properties file.
  auto plain = w.instance("G", "fabric");
  auto gtx = [] { return GpuInfo{"NVIDIA", "GTX 1660", false}; };
  auto events2 = std::make_shared<RecordingHandle>();
  auto r2 = run_task(mega_boost(events2, *s.http, *s.root, *s.instances, plain, gtx));
  ASSERT_TRUE(r2);
  EXPECT_FALSE(r2->nvidium_installed);
  EXPECT_EQ(events2->payloads("install:progress")[0]["stage"], "fps:sodium");
  EXPECT_FALSE(fs::exists(w.h->root() / "instances" / plain / "config" / "nvidium.properties"));
}

// The boosts' catalogue installs never put a jar in place of the player's own under its name.
TEST(MegaBoost, AJarOfThePlayersUnderTheCataloguesNameIsSkippedAndKept) {
  World w;
  auto id = w.instance("F", "fabric");
  w.modrinth.add({.slug = "sodium", .id = "sodium-id", .title = "Sodium"});
  w.modrinth.add({.slug = "lithium", .id = "lithium-id", .title = "Lithium"});
  auto own = w.mods(id) / "sodium-1.0.0.jar";
  fs::create_directories(own.parent_path());
  std::ofstream(own) << "the player's own build";
  const auto& s = w.h->state();
  auto r =
      run_task(install_modrinth_projects(nullptr, *s.http, *s.root, id, "1.21.4", "fabric", {"sodium", "lithium"}));
  EXPECT_EQ(r.installed, std::vector<std::string>{"Lithium"});
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0].mod_id, "sodium");
  ASSERT_TRUE(r.skipped[0].error);
  EXPECT_EQ(failure_cause(*r.skipped[0].error), Cause::FileExists);
  EXPECT_EQ(read_file(own).value(), "the player's own build");
}

TEST(MegaBoost, VanillaIsRefusedWithoutAnEventAndTheCommandSwitchesTheFlagsOff) {
  World w;
  auto vanilla = w.instance("V", "vanilla");
  EXPECT_EQ(w.h->error("tuning_mega_boost", Json{{"instanceId", vanilla}}.dump()),
            "Mega-Boost braucht einen Mod-Loader. Wechsle zu Fabric/Quilt/NeoForge/Forge.");
  EXPECT_FALSE(fs::exists(w.h->root() / "instances" / vanilla / "options.txt"));
  EXPECT_EQ(w.server.request_count(), 0u);

  auto id = w.instance("F", "fabric");
  w.h->ok("tuning_set_dorvo_flags", R"({"enabled":true})");
  auto r = w.h->ok("tuning_mega_boost", Json{{"instanceId", id}}.dump());
  EXPECT_EQ(r["ultra_boost"]["options_written"], true);
  EXPECT_EQ(r["fps_mods"]["skipped"].size(), 8u) << "the catalogue stand-in knows none of them";
  EXPECT_EQ(w.h->ok("get_settings")["dorvo_flags"], false);
}

}  // namespace
