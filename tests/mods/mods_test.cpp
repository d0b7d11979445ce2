// The mods folder, quarn-meta.json, mod installs and the mod commands, through the real
// dispatcher and a loopback server that stands in for the catalogue's file host.

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "mods/download_mod.hpp"
#include "mods/mod_folder.hpp"
#include "support/fake_server.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
using quarn::testing::FakeServer;
using quarn::testing::Fault;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCdn = "https://cdn.example-mods.test";

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A data root whose catalogue file host is the loopback server.
struct ModWorld {
  FakeServer server;
  std::unique_ptr<CommandHarness> h;

  ModWorld() {
    Json config{{"origin_overrides", {{std::string(kCdn), server.origin()}}}};
    h = std::make_unique<CommandHarness>(quarn::test::Files{{"launcher-config.json", config.dump()}});
  }
  fs::path mods(std::string_view id = "0000000a-0000-4000-8000-000000000000") const {
    return h->root() / "instances" / std::string(id) / "mods";
  }
  fs::path meta(std::string_view id = "0000000a-0000-4000-8000-000000000000") const {
    return h->root() / "instances" / std::string(id) / "quarn-meta.json";
  }
  std::string serve(std::string path, std::string body) {
    server.serve(path, std::move(body));
    return std::string(kCdn) + path;
  }
};

std::string install_args(std::string_view url, std::string_view filename, const Json& extra = Json::object()) {
  Json args{{"instance_id", "0000000a-0000-4000-8000-000000000000"}, {"url", url}, {"filename", filename}};
  for (const auto& [k, v] : extra.items()) args[k] = v;
  return Json{{"args", args}}.dump();
}

TEST(ModFolder, ListingFollowsTheNamingRuleAndSortsByLowerCasedTitleOrName) {
  ModWorld w;
  auto dir = w.mods();
  write(dir / "b.jar", "bb");
  write(dir / "A.jar.disabled", "a");
  write(dir / "readme.txt", "x");
  write(dir / "c.JAR", "x");
  fs::create_directories(dir / "x.jar");
  write(dir / "Zeta.jar", "zzz");  // its title "alpha" is the key
  write(dir /
            "\xC3\x84"
            "b.jar",
        "1");  // "Äb.jar": lower-cases to "äb.jar"
  write(dir /
            "\xC3\xA4"
            "a.jar",
        "1");                             // "äa.jar"
  write(dir / "pack.zip.disabled", "p");  // only the suffix counts
  write(w.meta(), R"({"mods":{"Zeta.jar":{"project_id":"P","version_id":"V","version_number":"1.0",
                      "project_title":"alpha"},"A.jar":{"project_id":"Q","version_id":"W","version_number":"2"}}})");

  auto list = w.h->ok("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})");
  std::vector<std::string> order;
  for (const auto& e : list) order.push_back(e["filename"]);
  EXPECT_EQ(order, (std::vector<std::string>{"A.jar", "Zeta.jar", "b.jar", "pack.zip", "x.jar",
                                             "\xC3\xA4"
                                             "a.jar",
                                             "\xC3\x84"
                                             "b.jar"}));
  EXPECT_EQ(list[0], Json::parse(R"({"filename":"A.jar","size":1,"enabled":false,"project_id":"Q","version_id":"W",
                                     "version_number":"2","project_title":null,"icon_url":null})"));
  EXPECT_EQ(list[1]["project_title"], "alpha");
  EXPECT_EQ(list[1]["size"], 3);
  EXPECT_EQ(list[2], Json::parse(R"({"filename":"b.jar","size":2,"enabled":true,"project_id":null,"version_id":null,
                                     "version_number":null,"project_title":null,"icon_url":null})"));
  // The reply keeps the record's key order.
  EXPECT_EQ(
      w.h->call("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})").json.substr(0, 28),
      R"([{"filename":"A.jar","size":)");
}

TEST(ModFolder, AMetadataFileThatIsAPipeReadsAsEmptyAtOnce) {
  ModWorld w;
  write(w.mods() / "a.jar", "jar");
  ASSERT_EQ(::mkfifo(w.meta().c_str(), 0600), 0);
  // Without a writer the read used to wait for ever.
  auto answered = std::async(std::launch::async, [&] {
    return w.h->call("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})");
  });
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto reply = answered.get();
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(parse_json(reply.json).value()[0]["filename"], "a.jar");
}

TEST(ModFolder, AnInstanceWithoutModsFolderListsEmptyAndNothingIsCreated) {
  ModWorld w;
  EXPECT_EQ(w.h->ok("list_instance_mods", R"({"instanceId":"0000000c-0000-4000-8000-000000000000"})"), Json::array());
  EXPECT_FALSE(fs::exists(w.h->root() / "instances" / "0000000c-0000-4000-8000-000000000000"));
  write(w.mods("0000000d-0000-4000-8000-000000000000"), "a plain file in place of the folder");
  EXPECT_TRUE(
      w.h->error("list_instance_mods", R"({"instanceId":"0000000d-0000-4000-8000-000000000000"})").starts_with("io: "));
}

TEST(ModFolder, UnicodeLowerCaseIsTheFullMapping) {
  EXPECT_EQ(unicode_lower("ABC.jar"), "abc.jar");
  EXPECT_EQ(unicode_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),
            "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");         // ΟΔΟΣ → οδος, final ς
  EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");     // İ → i + combining dot: one character becomes two
  EXPECT_EQ(unicode_lower("\xE1\xBA\x9E"), "\xC3\x9F");  // ẞ → ß
  EXPECT_EQ(unicode_lower("\xff"
                          "ABC"),
            "\xff"
            "ABC");  // not UTF-8: left alone
}

TEST(ModFolder, CheckFilenameTable) {
  struct Row {
    std::string name;
    bool ok;
  };
  for (const auto& [name, ok] :
       std::vector<Row>{{"sodium.jar", true},
                        {".", false},
                        {"..", false},
                        {"a..b.jar", true},
                        {".hidden", true},
                        {"", false},
                        {"a/b.jar", false},
                        {"a\\b.jar", false},
                        {"/abs.jar", false},
                        {"../escape.jar", false},
                        {"C:x.jar", false},
                        {"a:b", false},
                        {std::string("a\0b", 3), false},
                        {"tab\there", false},
                        {"line\nbreak", false},
                        {"del\x7f", false},
                        {"\xC3\xA4"
                         ".jar",
                         true},
                        {"...", true},
                        // the names of the launcher's temporary files, which a start would remove
                        {"x.0123456789ab-1.part", false},
                        {".x.jar.tmp-0123456789ab", false},
                        {"x.0123456789ab-1.part.jar", true},
                        {"x.part", true}}) {
    auto r = check_filename(name);
    EXPECT_EQ(r.has_value(), ok) << name;
    if (!r) {
      EXPECT_EQ(display_app_error(r.error()), "invalid filename");
    }
  }
}

TEST(ModFolder, InstanceIdsThatAreNotOnePlainNameAreRefused) {
  ModWorld w;
  write(w.h->root() / "x" / "mods" / "a.jar", "outside");
  for (std::string id : {"../x", "a/b", "C:x", "", ".", "..", "a\\b", "tab\tid"}) {
    auto quoted = Json(id).dump();
    auto refused = [&](std::string command, std::string payload) {
      auto err = w.h->error(command, payload);
      EXPECT_NE(err.find("`" + id + "` is not an instance id"), std::string::npos) << command << ": " << err;
    };
    refused("list_instance_mods", R"({"instanceId":)" + quoted + "}");
    refused("set_mod_enabled", R"({"instanceId":)" + quoted + R"(,"filename":"a.jar","enabled":false})");
    refused("remove_instance_mod", R"({"instanceId":)" + quoted + R"(,"filename":"a.jar"})");
    Json args{{"args", {{"instance_id", id}, {"url", std::string(kCdn) + "/a.jar"}, {"filename", "a.jar"}}}};
    refused("install_mod", args.dump());
    refused("list_instance_resources", R"({"instanceId":)" + quoted + R"(,"subdir":"resourcepacks"})");
    refused("install_resource", R"({"instanceId":)" + quoted +
                                    R"(,"subdir":"resourcepacks","url":"https://x.test/a.zip","filename":"a.zip"})");
    refused("tuning_list_resourcepacks", R"({"instanceId":)" + quoted + "}");
    refused("tuning_disable_all_resourcepacks", R"({"instanceId":)" + quoted + "}");
  }
  EXPECT_TRUE(fs::exists(w.h->root() / "x" / "mods" / "a.jar"));
  EXPECT_EQ(w.server.request_count(), 0u);
}

TEST(ModMeta, FileFormAndReadingRules) {
  InstanceMeta empty;
  EXPECT_EQ(mod_meta_to_text(empty), "{\n  \"mods\": {}\n}");
  InstanceMeta one;
  one.mods["s.jar"] = ModEntryMeta{"P", "V", "1.0", "Sodium", std::nullopt};
  EXPECT_EQ(mod_meta_to_text(one),
            "{\n  \"mods\": {\n    \"s.jar\": {\n      \"project_id\": \"P\",\n      \"version_id\": \"V\",\n"
            "      \"version_number\": \"1.0\",\n      \"project_title\": \"Sodium\",\n      \"icon_url\": null\n"
            "    }\n  }\n}");
  EXPECT_EQ(parse_mod_meta(mod_meta_to_text(one)), one);
  // The mods a boost switched off are written only once a boost ran.
  InstanceMeta boosted;
  boosted.boost_disabled = std::set<std::string>{"voicechat.jar.disabled"};
  EXPECT_EQ(mod_meta_to_text(boosted),
            "{\n  \"mods\": {},\n  \"boost_disabled\": [\n    \"voicechat.jar.disabled\"\n  ]\n}");
  EXPECT_EQ(parse_mod_meta(mod_meta_to_text(boosted)), boosted);

  const std::string entry = R"({"project_id":"P","version_id":"V","version_number":"1"})";
  // A repeated file name keeps the later entry; unknown keys are ignored.
  auto later = parse_mod_meta(R"({"x":1,"mods":{"a.jar":{"project_id":"old","version_id":"V","version_number":"1"},
                                   "a.jar":{"project_id":"new","version_id":"V","version_number":"1","extra":[]}}})");
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->mods.at("a.jar").project_id, "new");
  EXPECT_TRUE(parse_mod_meta("{}").value().mods.empty());
  for (const std::string& bad : std::vector<std::string>{
           "[]", std::string(R"({"mods":{"a.jar":)"),
           R"({"mods":{"a.jar":{"project_id":"P","project_id":"Q","version_id":"V","version_number":"1"}}})",
           R"({"mods":{},"mods":{}})", std::string(R"({"mods":{"a.jar":{"project_id":"P","version_id":"V"}}})"),
           R"({"mods":{"a.jar":)" + entry + "}} trailing", std::string(R"({"mods":[]})"),
           R"({"boost_disabled":"a.jar"})", R"({"boost_disabled":[],"boost_disabled":[]})"}) {
    EXPECT_FALSE(parse_mod_meta(bad)) << bad;
  }
}

TEST(ModMeta, AnUnreadableFileIsKeptAsideBeforeTheNextWrite) {
  ModWorld w;
  write(w.meta(), R"({"mods": {"lost.jar": trunc)");
  EXPECT_EQ(w.h->ok("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})"),
            Json::array());  // no mods folder yet
  write(w.mods() / "lost.jar", "x");
  EXPECT_EQ(w.h->ok("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})")[0]["project_id"],
            nullptr);

  auto url = w.serve("/m/new.jar", "jar");
  w.h->ok("install_mod",
          install_args(url, "new.jar", {{"project_id", "P"}, {"version_id", "V"}, {"version_number", "1"}}));
  auto meta = parse_mod_meta(slurp(w.meta()));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->mods.size(), 1u);
  EXPECT_TRUE(meta->mods.contains("new.jar"));
  int aside = 0;
  for (const auto& name : names_in(w.meta().parent_path()))
    if (name.starts_with("quarn-meta.json.corrupt-")) {
      ++aside;
      EXPECT_EQ(slurp(w.meta().parent_path() / name), R"({"mods": {"lost.jar": trunc)");
    }
  EXPECT_EQ(aside, 1);
}

TEST(ModCommands, InstallListToggleAndRemove) {
  ModWorld w;
  auto body = std::string(1000, 's');
  auto url = w.serve("/data/sodium.jar", body);
  auto full = Json{{"sha1", sha1_hex(body)},    {"project_id", "AANobbMI"},  {"version_id", "v1"},
                   {"version_number", "0.6.0"}, {"project_title", "Sodium"}, {"icon_url", "https://x.test/i.png"}};
  auto entry = w.h->ok("install_mod", install_args(url, "sodium.jar", full));
  EXPECT_EQ(entry, Json::parse(R"({"filename":"sodium.jar","size":1000,"enabled":true,"project_id":"AANobbMI",
      "version_id":"v1","version_number":"0.6.0","project_title":"Sodium","icon_url":"https://x.test/i.png"})"));
  EXPECT_EQ(w.h->ok("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})"),
            Json::array({entry}));
  EXPECT_EQ(slurp(w.mods() / "sodium.jar"), body);

  // Without a version number no catalogue data is recorded, also not the given title.
  auto url2 = w.serve("/data/lithium.jar", "li");
  auto partial =
      w.h->ok("install_mod",
              install_args(url2, "lithium.jar", {{"project_id", "P"}, {"version_id", "V"}, {"project_title", "T"}}));
  EXPECT_EQ(partial["project_id"], nullptr);
  EXPECT_EQ(partial["project_title"], nullptr);
  EXPECT_FALSE(parse_mod_meta(slurp(w.meta())).value().mods.contains("lithium.jar"));

  // Disabling renames, keeps the metadata under the enabled name; doing it twice changes nothing.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(
        w.h->ok("set_mod_enabled",
                R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":"sodium.jar","enabled":false})"),
        nullptr);
  EXPECT_EQ(names_in(w.mods()), (std::vector<std::string>{"lithium.jar", "sodium.jar.disabled"}));
  auto listed = w.h->ok("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})");
  EXPECT_EQ(listed[1]["filename"], "sodium.jar");
  EXPECT_EQ(listed[1]["enabled"], false);
  EXPECT_EQ(listed[1]["project_title"], "Sodium");

  // Removing a disabled mod deletes the ".disabled" file and drops its entry.
  EXPECT_EQ(w.h->ok("remove_instance_mod",
                    R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":"sodium.jar"})"),
            nullptr);
  EXPECT_EQ(names_in(w.mods()), (std::vector<std::string>{"lithium.jar"}));
  EXPECT_EQ(slurp(w.meta()), "{\n  \"mods\": {}\n}");
  // A name present in neither form: success, the file is written all the same.
  fs::remove(w.meta());
  EXPECT_EQ(
      w.h->ok("remove_instance_mod", R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":"ghost.jar"})"),
      nullptr);
  EXPECT_EQ(slurp(w.meta()), "{\n  \"mods\": {}\n}");
  for (std::string bad : {"", "..", "a/b.jar", "a\\b.jar"}) {
    EXPECT_EQ(w.h->error("remove_instance_mod", R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":)" +
                                                    Json(bad).dump() + "}"),
              "invalid filename");
    EXPECT_EQ(w.h->error("set_mod_enabled", R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":)" +
                                                Json(bad).dump() + R"(,"enabled":true})"),
              "invalid filename");
  }
}

TEST(ModCommands, WithBothFormsPresentASwitchChangesNothingAndNamesBoth) {
  ModWorld w;
  write(w.mods() / "a.jar", "enabled copy");
  write(w.mods() / "a.jar.disabled", "disabled copy");
  for (bool enabled : {true, false}) {
    auto r = w.h->call(
        "set_mod_enabled",
        Json{{"instanceId", "0000000a-0000-4000-8000-000000000000"}, {"filename", "a.jar"}, {"enabled", enabled}}
            .dump());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, Json(enabled ? "io: a.jar.disabled was not renamed: a.jar is there already"
                                   : "io: a.jar was not renamed: a.jar.disabled is there already")
                          .dump());
    // Beside the text, the cause and the file that holds the name, for the page.
    EXPECT_EQ(
        Json::parse(r.failure),
        (Json{{"kind", "file_exists"}, {"path", path_to_utf8(w.mods() / (enabled ? "a.jar" : "a.jar.disabled"))}}));
    EXPECT_EQ(slurp(w.mods() / "a.jar"), "enabled copy");
    EXPECT_EQ(slurp(w.mods() / "a.jar.disabled"), "disabled copy");
  }
  // One form alone switches as before.
  fs::remove(w.mods() / "a.jar");
  w.h->ok("set_mod_enabled",
          R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":"a.jar","enabled":true})");
  EXPECT_EQ(names_in(w.mods()), (std::vector<std::string>{"a.jar"}));
  EXPECT_EQ(slurp(w.mods() / "a.jar"), "disabled copy");
}

// An update names the installed mod it replaces: the new jar takes its place and its state.
TEST(ModUpdate, TheNewJarKeepsTheModsStateAndTheOldOneGoes) {
  struct Row {
    std::string what;
    std::string old_file;  // as it is in the folder
    bool catalogue;        // the old jar has a metadata entry
    std::string new_name;
    std::vector<std::string> after;
  };
  for (const auto& row : std::vector<Row>{
           {"another name", "s-1.jar", true, "s-2.jar", {"s-2.jar"}},
           {"another name, switched off", "s-1.jar.disabled", true, "s-2.jar", {"s-2.jar.disabled"}},
           {"the same name", "s.jar", true, "s.jar", {"s.jar"}},
           {"the same name, switched off", "s.jar.disabled", true, "s.jar", {"s.jar.disabled"}},
           {"put there by hand: kept, switched off", "s-1.jar", false, "s-2.jar", {"s-1.jar.disabled", "s-2.jar"}},
       }) {
    ModWorld w;
    write(w.mods() / row.old_file, "old");
    std::string old_name = row.old_file.substr(0, row.old_file.find(".jar") + 4);
    if (row.catalogue)
      write(w.meta(),
            Json{{"mods", {{old_name, {{"project_id", "P"}, {"version_id", "v1"}, {"version_number", "1"}}}}}}.dump());
    auto url = w.serve("/m/" + row.new_name, "new");
    auto entry = w.h->ok("install_mod", install_args(url, row.new_name,
                                                     {{"replaces", old_name},
                                                      {"sha1", sha1_hex("new")},
                                                      {"project_id", "P"},
                                                      {"version_id", "v2"},
                                                      {"version_number", "2"}}));
    bool enabled = !row.old_file.ends_with(".disabled");
    EXPECT_EQ(entry["enabled"], enabled) << row.what;
    EXPECT_EQ(names_in(w.mods()), row.after) << row.what;
    EXPECT_EQ(slurp(w.mods() / row.after.back()), "new") << row.what;
    auto listed = w.h->ok("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})");
    auto meta = parse_mod_meta(slurp(w.meta())).value();
    EXPECT_EQ(meta.mods.at(row.new_name).version_id, "v2") << row.what;
    EXPECT_EQ(meta.mods.size(), 1u) << row.what;
  }
}

// The update retires the very file it replaces: another build under the other form of the old
// name stays, and the boost's record of a switched-off jar names the new one.
TEST(ModUpdate, OnlyTheReplacedFileGoesAndTheBoostsRecordFollowsIt) {
  {
    ModWorld w;
    write(w.mods() / "x.jar", "catalogue build");
    write(w.mods() / "x.jar.disabled", "another build of the player's");
    write(w.meta(), R"({"mods":{"x.jar":{"project_id":"P","version_id":"v1","version_number":"1"}}})");
    auto url = w.serve("/m/x-2.jar", "new");
    w.h->ok("install_mod", install_args(url, "x-2.jar",
                                        {{"replaces", "x.jar"},
                                         {"sha1", sha1_hex("new")},
                                         {"project_id", "P"},
                                         {"version_id", "v2"},
                                         {"version_number", "2"}}));
    EXPECT_EQ(names_in(w.mods()), (std::vector<std::string>{"x-2.jar", "x.jar.disabled"}));
    EXPECT_EQ(slurp(w.mods() / "x.jar.disabled"), "another build of the player's");
  }
  ModWorld w;
  std::string id = w.h->ok("create_instance", R"({"name":"PvP","versionId":"1.21.4"})")["id"];
  auto mods = w.mods(id);
  write(mods / "waveycapes-1.jar", "old capes");
  write(w.meta(id), R"({"mods":{"waveycapes-1.jar":{"project_id":"P","version_id":"v1","version_number":"1"}}})");
  auto boost = [&](bool on) { w.h->ok("tuning_set_pvp_boost", Json{{"instanceId", id}, {"enable", on}}.dump()); };
  boost(true);
  ASSERT_EQ(names_in(mods), (std::vector<std::string>{"waveycapes-1.jar.disabled"}));
  auto url = w.serve("/m/waveycapes-2.jar", "new capes");
  Json args{
      {"instance_id", id}, {"url", url},         {"filename", "waveycapes-2.jar"}, {"replaces", "waveycapes-1.jar"},
      {"project_id", "P"}, {"version_id", "v2"}, {"version_number", "2"}};
  auto entry = w.h->ok("install_mod", Json{{"args", args}}.dump());
  EXPECT_EQ(entry["enabled"], false);
  EXPECT_EQ(parse_mod_meta(slurp(w.meta(id))).value().boost_disabled,
            (std::set<std::string>{"waveycapes-2.jar.disabled"}));
  boost(false);
  EXPECT_EQ(names_in(mods), (std::vector<std::string>{"waveycapes-2.jar"}));
  EXPECT_EQ(slurp(mods / "waveycapes-2.jar"), "new capes");
}

TEST(ModUpdate, AnotherModsJarUnderTheNewNameStopsItBeforeAnyChange) {
  ModWorld w;
  write(w.mods() / "sodium-1.jar", "old sodium");
  write(w.mods() / "fastmath.jar.disabled", "the player's own");
  write(w.meta(), R"({"mods":{"sodium-1.jar":{"project_id":"P","version_id":"v1","version_number":"1"}}})");
  auto url = w.serve("/m/fastmath.jar", "new sodium");
  auto update =
      install_args(url, "fastmath.jar",
                   {{"replaces", "sodium-1.jar"}, {"project_id", "P"}, {"version_id", "v2"}, {"version_number", "2"}});
  EXPECT_EQ(w.h->error("install_mod", update),
            "io: fastmath.jar.disabled in the mods folder is another jar and stays as it is: nothing was installed");
  EXPECT_EQ(Json::parse(w.h->call("install_mod", update).failure),
            (Json{{"kind", "file_exists"}, {"path", path_to_utf8(w.mods() / "fastmath.jar.disabled")}}));
  EXPECT_EQ(names_in(w.mods()), (std::vector<std::string>{"fastmath.jar.disabled", "sodium-1.jar"}));
  EXPECT_EQ(slurp(w.mods() / "fastmath.jar.disabled"), "the player's own");
  EXPECT_EQ(w.server.request_count(), 0u);

  // A mod that is no longer there is named; nothing is fetched.
  EXPECT_EQ(w.h->error("install_mod", install_args(url, "sodium-2.jar", {{"replaces", "gone.jar"}})),
            "io: gone.jar is not in the mods folder");
  EXPECT_EQ(
      Json::parse(w.h->call("install_mod", install_args(url, "sodium-2.jar", {{"replaces", "gone.jar"}})).failure),
      (Json{{"kind", "file_not_found"}, {"path", path_to_utf8(w.mods() / "gone.jar")}}));
  EXPECT_EQ(w.h->error("install_mod", install_args(url, "sodium-2.jar", {{"replaces", "../x.jar"}})),
            "invalid filename");
  EXPECT_EQ(w.server.request_count(), 0u);
}

// Every install judges what is under the jar's name first: the player's jar stays.
TEST(ModInstall, AJarOfThePlayersUnderTheNameIsNeverReplaced) {
  struct Row {
    std::string what;
    std::string present;                 // what mod.jar holds before
    std::optional<std::string> project;  // its entry's project
    bool with_digest;
    bool installs;  // else refused
    std::size_t requests;
  };
  for (const auto& row : std::vector<Row>{
           {"the player's jar, with a digest", "player's", std::nullopt, true, false, 0},
           {"the player's jar, without a digest", "player's", std::nullopt, false, false, 0},
           {"a jar recorded for another project", "player's", "Q", true, false, 0},
           {"the same file, put there by hand", "new", std::nullopt, true, true, 0},
           {"the catalogue's jar of the same project", "old", "P", true, true, 1},
           {"the catalogue's jar of the same project, without a digest", "old", "P", false, true, 1},
       }) {
    ModWorld w;
    write(w.mods() / "mod.jar", row.present);
    if (row.project)
      write(w.meta(),
            Json{{"mods", {{"mod.jar", {{"project_id", *row.project}, {"version_id", "v0"}, {"version_number", "0"}}}}}}
                .dump());
    auto url = w.serve("/m/mod.jar", "new");
    Json args{{"project_id", "P"}, {"version_id", "v1"}, {"version_number", "1"}};
    if (row.with_digest) args["sha1"] = sha1_hex("new");
    auto reply = w.h->call("install_mod", install_args(url, "mod.jar", args));
    EXPECT_EQ(reply.ok, row.installs) << row.what << ": " << reply.json;
    EXPECT_EQ(w.server.request_count(), row.requests) << row.what;
    EXPECT_EQ(names_in(w.mods()), (std::vector<std::string>{"mod.jar"})) << row.what;
    if (row.installs) {
      EXPECT_EQ(slurp(w.mods() / "mod.jar"), "new") << row.what;
      EXPECT_EQ(parse_mod_meta(slurp(w.meta())).value().mods.at("mod.jar").version_id, "v1") << row.what;
      continue;
    }
    EXPECT_EQ(slurp(w.mods() / "mod.jar"), row.present) << row.what;
    EXPECT_EQ(reply.json,
              Json("io: mod.jar in the mods folder is another jar and stays as it is: nothing was installed").dump())
        << row.what;
    EXPECT_EQ(Json::parse(reply.failure), (Json{{"kind", "file_exists"}, {"path", path_to_utf8(w.mods() / "mod.jar")}}))
        << row.what;
  }
}

TEST(ModDownload, FailuresLeaveNoPartFileAndTheOldJarInPlace) {
  ModWorld w;
  // The catalogue's jar of the same project: an install may replace it.
  write(w.mods() / "mod.jar", "old jar");
  const std::string recorded = R"({"mods":{"mod.jar":{"project_id":"P","version_id":"V0","version_number":"0"}}})";
  write(w.meta(), recorded);
  auto good = std::string("new jar");
  auto url = w.serve("/m/mod.jar", good);
  auto meta = Json{{"project_id", "P"}, {"version_id", "V"}, {"version_number", "1"}};
  struct Row {
    std::string what;
    std::string sha1;
    std::optional<Fault> fault;
    std::string error_prefix;
  };
  auto target = (w.mods() / "mod.jar").string();
  for (const auto& row : std::vector<Row>{
           {"wrong digest", std::string(40, '0'), std::nullopt, "hash mismatch for " + target},
           {"upper-case digest",
            [&] {
              auto s = sha1_hex(good);
              for (auto& c : s) c = std::toupper(c);
              return s;
            }(),
            std::nullopt, "hash mismatch for " + target},
           {"empty digest", "", std::nullopt, "hash mismatch for " + target},
           {"wrong bytes", sha1_hex(good), Fault::wrong_bytes(), "hash mismatch for " + target},
           {"404", sha1_hex(good), Fault::status_code(404), "http: HTTP status client error (404 Not Found)"},
           {"cut off", sha1_hex(good), Fault::cut_off(), "http: "}}) {
    if (row.fault) w.server.inject("/m/mod.jar", *row.fault, 1);
    auto args = meta;
    args["sha1"] = row.sha1;
    auto err = w.h->error("install_mod", install_args(url, "mod.jar", args));
    EXPECT_TRUE(err.starts_with(row.error_prefix)) << row.what << ": " << err;
    EXPECT_EQ(names_in(w.mods()), (std::vector<std::string>{"mod.jar"})) << row.what;
    EXPECT_EQ(slurp(w.mods() / "mod.jar"), "old jar") << row.what;
    EXPECT_EQ(slurp(w.meta()), recorded) << row.what;
  }
  // Plain http to anything but a configured loopback replacement is refused before a request.
  auto before = w.server.request_count();
  auto err = w.h->error("install_mod", install_args("http://cdn.example-mods.test/m/mod.jar", "other.jar"));
  EXPECT_TRUE(err.starts_with("http: refused to fetch non-https url")) << err;
  for (std::string bad : {"../escape.jar", "a\\b.jar", "..", ""})
    EXPECT_EQ(w.h->error("install_mod", install_args(url, bad)), "invalid filename");
  EXPECT_EQ(w.server.request_count(), before);

  // Without a digest any body is taken, an empty one included, and replaces the catalogue's jar.
  w.server.serve("/m/mod.jar", "");
  EXPECT_EQ(w.h->ok("install_mod", install_args(url, "mod.jar", meta))["size"], 0);
  EXPECT_EQ(slurp(w.mods() / "mod.jar"), "");
}

TEST(ModDownload, PartFileNamesAndAnInstallBesideADisabledCopy) {
  EXPECT_EQ(mod_part_path("m/sodium-0.6.jar"), fs::path("m/sodium-0.6.jar.part"));
  EXPECT_EQ(mod_part_path("m/fabric-api"), fs::path("m/fabric-api.jar.part"));
  EXPECT_EQ(mod_part_path("m/pack.zip"), fs::path("m/pack.jar.part"));
  EXPECT_EQ(mod_part_path("m/.hidden"), fs::path("m/.hidden.jar.part"));

  ModWorld w;
  write(w.mods() / "x.jar.disabled", "old");
  auto url = w.serve("/m/x.jar", "new");
  w.h->ok("install_mod", install_args(url, "x.jar"));
  EXPECT_EQ(names_in(w.mods()), (std::vector<std::string>{"x.jar", "x.jar.disabled"}));
  // A name without ".jar" is stored but not listed.
  auto zip = w.serve("/m/pack.zip", "zip");
  w.h->ok("install_mod", install_args(zip, "pack.zip"));
  EXPECT_TRUE(fs::exists(w.mods() / "pack.zip"));
  EXPECT_EQ(w.h->ok("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})").size(), 2u);
}

TEST(ModDownload, ConcurrentInstallsIntoOneInstanceKeepEveryMetadataEntry) {
  ModWorld w;
  constexpr int kMods = 24;
  std::vector<std::future<CommandReply>> replies;
  for (int i = 0; i < kMods; ++i) {
    auto name = "mod" + std::to_string(i) + ".jar";
    // Held back a little so that the installs overlap on the metadata file.
    w.server.serve("/m/" + name, std::string(5000 + i, 'm'));
    w.server.inject("/m/" + name, Fault::delay_by(std::chrono::milliseconds(50 + (i % 5) * 10)));
    auto args = install_args(std::string(kCdn) + "/m/" + name, name,
                             {{"project_id", "P" + std::to_string(i)}, {"version_id", "V"}, {"version_number", "1"}});
    replies.push_back(std::async(std::launch::async, [&w, args] { return w.h->call("install_mod", args); }));
  }
  // Two downloads of the same file at once never share a part file: both succeed (the later one
  // may find the file in place already, by its digest).
  auto same = w.serve("/m/same.jar", "same");
  w.server.inject("/m/same.jar", Fault::delay_by(std::chrono::milliseconds(80)));
  auto same_args = install_args(same, "same.jar", {{"sha1", sha1_hex("same")}});
  auto s1 = std::async(std::launch::async, [&] { return w.h->call("install_mod", same_args); });
  auto s2 = std::async(std::launch::async, [&] { return w.h->call("install_mod", same_args); });
  for (auto& r : replies) EXPECT_TRUE(r.get().ok);
  EXPECT_TRUE(s1.get().ok);
  EXPECT_TRUE(s2.get().ok);
  EXPECT_EQ(slurp(w.mods() / "same.jar"), "same");
  auto meta = parse_mod_meta(slurp(w.meta()));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->mods.size(), static_cast<std::size_t>(kMods));
  EXPECT_EQ(w.h->ok("list_instance_mods", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})").size(),
            kMods + 1u);
  for (const auto& name : names_in(w.mods())) EXPECT_TRUE(name.ends_with(".jar")) << name;
}

}  // namespace
