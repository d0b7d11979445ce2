// Importing a modpack archive: a real .mrpack made with `zip` in the test, served with its files
// from a loopback stand-in for the catalogue's file host.

#include <cstdlib>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "core/download_hash.hpp"
#include "modpack/install_mrpack.hpp"
#include "support/command_harness.hpp"
#include "support/fake_server.hpp"
#include "support/recording_handle.hpp"
#include "support/zip_writer.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
using quarn::test::RecordingHandle;
using quarn::test::ZipWriter;
using quarn::test::run_task;
using quarn::testing::FakeServer;
using quarn::testing::Fault;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCdn = "https://cdn.modrinth.com";

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }

std::string sha512_of(const std::string& bytes, const fs::path& scratch) {
  write(scratch, bytes);
  return sha512_file_hex(scratch).value();
}

// The pack's tree, zipped by the zip tool into an archive served under /packs/<name>.
struct PackBuilder {
  fs::path dir;
  Json files = Json::array();
  Json dependencies = Json{{"minecraft", "1.21.4"}, {"fabric-loader", "0.16.9"}};

  void file(FakeServer& server, const std::string& path, const std::string& bytes, Json extra = Json::object()) {
    auto url_path = "/data/" + std::to_string(files.size()) + "/" + fs::path(path).filename().string();
    server.serve(url_path, bytes);
    Json f{{"path", path}, {"hashes", {{"sha1", sha1_hex(bytes)}}}, {"downloads", {std::string(kCdn) + url_path}},
           {"fileSize", bytes.size()}};
    for (const auto& [k, v] : extra.items()) f[k] = v;
    files.push_back(f);
  }
  void override_file(const std::string& name, const std::string& text) { write(dir / "tree" / "overrides" / name, text); }

  std::string build(FakeServer& server, const std::string& name) {
    Json index{{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "2.0.1"}, {"name", "Quarn Pack"},
               {"files", files}, {"dependencies", dependencies}};
    write(dir / "tree" / "modrinth.index.json", index.dump(2));
    auto archive = dir / name;
    auto cmd = "cd '" + (dir / "tree").string() + "' && zip -q -r -X '" + archive.string() + "' .";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    server.serve("/packs/" + name, slurp(archive));
    fs::remove_all(dir / "tree");
    return std::string(kCdn) + "/packs/" + name;
  }
};

struct PackWorld {
  FakeServer server;
  std::unique_ptr<CommandHarness> h;
  PackWorld() {
    Json config{{"origin_overrides", {{std::string(kCdn), server.origin()}}}};
    h = std::make_unique<CommandHarness>(quarn::test::Files{{"launcher-config.json", config.dump()}});
  }
  Result<std::string> import(const std::string& url, std::shared_ptr<RecordingHandle> events,
                             std::optional<std::string> name = std::nullopt) {
    InstallModpackArgs args{url, "PROJ", "VER", "2.0.1", std::move(name), "https://cdn.modrinth.com/icon.png"};
    return run_task(install_mrpack(std::move(events), *h->state().http, h->root(), *h->state().instances,
                                   h->state().config->archive_limits, std::move(args)));
  }
  std::vector<std::string> instance_folders() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(h->root() / "instances")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

using Progress = std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>;
Progress progress_of(const RecordingHandle& events) {
  Progress out;
  for (const auto& p : events.payloads("install:progress")) {
    EXPECT_EQ(p["instance_id"], "modpack");
    out.emplace_back(p["stage"], p["current"], p["total"]);
  }
  return out;
}

TEST(ModpackImport, ARealPackBecomesAnInstance) {
  PackWorld w;
  PackBuilder pack{w.h->temp() / "pack"};
  std::string a(300000, 'a'), b(1000, 'b'), cfg = "downloaded = true\n";
  pack.file(w.server, "mods/a.jar", a, {{"hashes", {{"sha1", sha1_hex(a)}, {"sha512", sha512_of(a, w.h->temp() / "x")}}}});
  pack.file(w.server, "mods/b.jar", b, {{"env", {{"client", "required"}, {"server", "unsupported"}}}});
  pack.file(w.server, "mods/server-only.jar", "server", {{"env", {{"client", "unsupported"}, {"server", "required"}}}});
  pack.file(w.server, "config/c.toml", cfg);
  pack.file(w.server, "mods\\a.jar", a);  // the same file again (Windows separator): found in place
  for (int i = 1; i <= 37; ++i) pack.override_file("config/o" + std::to_string(i) + ".txt", "override " + std::to_string(i));
  pack.override_file("config/deep/nest/x.txt", "nested");
  pack.override_file("options.txt", "fov:90\n");
  pack.override_file("config/c.toml", "from the overrides\n");
  auto url = pack.build(w.server, "quarn.mrpack");

  auto events = std::make_shared<RecordingHandle>();
  auto id = w.import(url, events, "Mein Pack");
  ASSERT_TRUE(id) << display_app_error(id.error());

  EXPECT_EQ(progress_of(*events), (Progress{{"modpack-download", 0, 1}, {"modpack-download", 1, 1}, {"modpack-files", 1, 5},
                                            {"modpack-files", 2, 5}, {"modpack-files", 4, 5}, {"modpack-files", 5, 5},
                                            {"modpack-overrides", 1, 40}, {"modpack-overrides", 17, 40},
                                            {"modpack-overrides", 33, 40}, {"modpack-overrides", 40, 40}}));
  auto store = parse_json(slurp(w.h->root() / "instances.json")).value()["instances"];
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(store[0]["id"], *id);
  EXPECT_EQ(store[0]["name"], "Mein Pack");
  EXPECT_EQ(store[0]["version_id"], "1.21.4");
  EXPECT_EQ(store[0]["loader"], "fabric");
  EXPECT_EQ(store[0]["min_ram_mb"], 1024);
  EXPECT_EQ(store[0]["max_ram_mb"], 4096);
  EXPECT_EQ(store[0]["modpack"], Json::parse(R"({"project_id":"PROJ","version_id":"VER","version_number":"2.0.1",
                                                  "name":"Quarn Pack","icon_url":"https://cdn.modrinth.com/icon.png"})"));

  auto inst = w.h->root() / "instances" / *id;
  EXPECT_EQ(sha1_file_hex(inst / "mods" / "a.jar").value(), sha1_hex(a));
  EXPECT_EQ(slurp(inst / "mods" / "b.jar"), b);
  EXPECT_FALSE(fs::exists(inst / "mods" / "server-only.jar"));
  EXPECT_EQ(slurp(inst / "config" / "c.toml"), "from the overrides\n");  // the override wins
  EXPECT_EQ(slurp(inst / "config" / "deep" / "nest" / "x.txt"), "nested");
  EXPECT_EQ(slurp(inst / "config" / "o37.txt"), "override 37");
  EXPECT_EQ(w.server.count("/data/0/a.jar"), 1u);
  EXPECT_EQ(w.server.count("/data/4/a.jar"), 0u);  // already in place
  EXPECT_EQ(w.server.count("/data/2/server-only.jar"), 0u);
  // Nothing of the import is left beside the instance.
  EXPECT_EQ(w.instance_folders(), std::vector<std::string>{*id});
  for (const auto& e : fs::recursive_directory_iterator(inst))
    EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();

  // Through the dispatcher: the reply is the id; without a name the manifest's name is taken.
  auto reply = w.h->ok("install_modpack", Json{{"args", {{"mrpack_url", url}, {"project_id", "P"}, {"version_id", "V"},
                                                         {"version_number", "1"}}}}.dump());
  auto listed = w.h->ok("list_instances");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["id"], reply);
  EXPECT_EQ(listed[1]["name"], "Quarn Pack");
  EXPECT_EQ(listed[1]["modpack"]["icon_url"], nullptr);
}

TEST(ModpackImport, LoaderByDependencyAndAnEmptyPack) {
  struct Row {
    Json deps;
    std::string loader;
  };
  for (const auto& [deps, loader] : std::vector<Row>{
           {{{"minecraft", "1.20.1"}, {"forge", "47"}, {"fabric-loader", "0.15"}}, "fabric"},
           {{{"minecraft", "1.20.1"}, {"quilt-loader", "0.2"}}, "quilt"},
           {{{"minecraft", "1.20.1"}, {"neoforge", "20.4"}, {"forge", "47"}}, "forge"},
           {{{"minecraft", "1.20.1"}, {"neoforge", "20.4"}}, "neoforge"},
           {{{"minecraft", "1.20.1"}}, "vanilla"}}) {
    PackWorld w;
    PackBuilder pack{w.h->temp() / "pack"};
    pack.dependencies = deps;
    auto url = pack.build(w.server, "p.mrpack");
    auto events = std::make_shared<RecordingHandle>();
    auto id = w.import(url, events);
    ASSERT_TRUE(id) << display_app_error(id.error());
    auto listed = w.h->ok("list_instances");
    EXPECT_EQ(listed[0]["loader"], loader);
    EXPECT_EQ(listed[0]["version_id"], "1.20.1");
    EXPECT_EQ(progress_of(*events), (Progress{{"modpack-download", 0, 1}, {"modpack-download", 1, 1}}));
    EXPECT_TRUE(fs::is_directory(w.h->root() / "instances" / *id));
  }
}

TEST(ModpackImport, FailuresLeaveNoInstanceAndNothingBehind) {
  struct Row {
    std::string what;
    std::function<std::string(PackWorld&, PackBuilder&)> make;  // returns the archive URL
    std::string error_prefix;
  };
  std::vector<Row> rows{
      {"archive 404", [](PackWorld&, PackBuilder&) { return std::string(kCdn) + "/packs/missing.mrpack"; },
       "http: HTTP status client error (404 Not Found) for url ("},
      {"no minecraft",
       [](PackWorld& w, PackBuilder& p) {
         p.dependencies = Json{{"fabric-loader", "0.16"}};
         return p.build(w.server, "p.mrpack");
       },
       "mrpack: no minecraft version in dependencies"},
      {"unsafe path",
       [](PackWorld& w, PackBuilder& p) {
         p.file(w.server, "mods/ok.jar", "ok");
         p.file(w.server, "../x", "escape");
         return p.build(w.server, "p.mrpack");
       },
       "unsafe path: ../x"},
      {"unsafe override",
       [](PackWorld& w, PackBuilder&) {
         // The zip tool will not store such a name; a hand-made archive does.
         auto bytes = ZipWriter()
                          .add("modrinth.index.json",
                               R"({"formatVersion":1,"versionId":"1","name":"n","files":[],"dependencies":{"minecraft":"1.21.4"}})", 8)
                          .add("overrides/ok.txt", "fine")
                          .add("overrides/../x", "escape")
                          .finish();
         w.server.serve("/packs/evil.mrpack", bytes);
         return std::string(kCdn) + "/packs/evil.mrpack";
       },
       "unsafe path: ../x"},
      {"wrong digest",
       [](PackWorld& w, PackBuilder& p) {
         p.file(w.server, "mods/ok.jar", "ok");
         p.file(w.server, "mods/bad.jar", "bad", {{"hashes", {{"sha1", sha1_hex("other")}}}});
         return p.build(w.server, "p.mrpack");
       },
       "hash mismatch for "},
      {"wrong sha512",
       [](PackWorld& w, PackBuilder& p) {
         p.file(w.server, "mods/bad.jar", "bad", {{"hashes", {{"sha1", sha1_hex("bad")}, {"sha512", std::string(128, '0')}}}});
         return p.build(w.server, "p.mrpack");
       },
       "hash mismatch for "},
      {"no downloads",
       [](PackWorld& w, PackBuilder& p) {
         p.file(w.server, "mods/ok.jar", "ok");
         p.file(w.server, "mods/none.jar", "x", {{"downloads", Json::array()}});
         return p.build(w.server, "p.mrpack");
       },
       "mrpack: no downloads for mods/none.jar"},
      {"plain http file",
       [](PackWorld& w, PackBuilder& p) {
         p.file(w.server, "mods/plain.jar", "x", {{"downloads", {"http://cdn.modrinth.com/data/0/plain.jar"}}});
         return p.build(w.server, "p.mrpack");
       },
       "http: refused to fetch non-https url"},
      {"not an archive",
       [](PackWorld& w, PackBuilder&) {
         w.server.serve("/packs/text.mrpack", "this is no zip");
         return std::string(kCdn) + "/packs/text.mrpack";
       },
       "zip: "},
  };
  for (auto& row : rows) {
    PackWorld w;
    w.h->ok("create_instance", R"({"name":"Existing","versionId":"1.21.4"})");
    auto before_store = slurp(w.h->root() / "instances.json");
    auto before_folders = w.instance_folders();
    PackBuilder pack{w.h->temp() / "pack"};
    auto url = row.make(w, pack);
    auto events = std::make_shared<RecordingHandle>();
    auto r = w.import(url, events);
    ASSERT_FALSE(r) << row.what;
    EXPECT_TRUE(display_app_error(r.error()).starts_with(row.error_prefix)) << row.what << ": " << display_app_error(r.error());
    EXPECT_EQ(slurp(w.h->root() / "instances.json"), before_store) << row.what;
    EXPECT_EQ(w.instance_folders(), before_folders) << row.what;
    EXPECT_EQ(w.h->ok("list_instances").size(), 1u) << row.what;
  }
}

TEST(ModpackImport, TheInstanceStoreStaysFreeDuringTheDownloads) {
  PackWorld w;
  PackBuilder pack{w.h->temp() / "pack"};
  pack.file(w.server, "mods/slow.jar", std::string(1000, 's'));
  auto url = pack.build(w.server, "p.mrpack");
  w.server.inject("/data/0/slow.jar", Fault::delay_by(std::chrono::milliseconds(1500)));
  auto events = std::make_shared<RecordingHandle>();
  auto import = std::async(std::launch::async, [&] { return w.import(url, events); });
  ASSERT_TRUE(events->wait_until([](const auto& evs) { return evs.size() >= 2; }));
  // The archive is read and the file is being fetched; the store answers meanwhile.
  EXPECT_EQ(w.h->ok("list_instances"), Json::array());
  EXPECT_EQ(import.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ASSERT_TRUE(import.get());
  EXPECT_EQ(w.h->ok("list_instances").size(), 1u);
}

}  // namespace
