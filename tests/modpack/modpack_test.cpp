// Importing a modpack archive: a real .mrpack made with `zip` in the test, served with its files
// from a loopback stand-in for the catalogue's file host.

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/download_hash.hpp"
#include "modpack/install_mrpack.hpp"
#include "support/command_harness.hpp"
#include "support/fake_server.hpp"
#include "support/recording_handle.hpp"
#include "support/zip_writer.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
using quarn::test::RecordingHandle;
using quarn::test::run_task;
using quarn::test::ZipWriter;
using quarn::test::ZipWriterEntry;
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
    Json f{{"path", path},
           {"hashes", {{"sha1", sha1_hex(bytes)}}},
           {"downloads", {std::string(kCdn) + url_path}},
           {"fileSize", bytes.size()}};
    for (const auto& [k, v] : extra.items()) f[k] = v;
    files.push_back(f);
  }
  void override_file(const std::string& name, const std::string& text, const std::string& folder = "overrides") {
    write(dir / "tree" / folder / name, text);
  }

  std::string build(FakeServer& server, const std::string& name) {
    Json index{{"formatVersion", 1},   {"game", "minecraft"}, {"versionId", "2.0.1"},
               {"name", "Quarn Pack"}, {"files", files},      {"dependencies", dependencies}};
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
  explicit PackWorld(Json extra_config = Json::object()) {
    Json config{{"origin_overrides", {{std::string(kCdn), server.origin()}}}};
    for (const auto& [k, v] : extra_config.items()) config[k] = v;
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

// A pack written entry by entry (names the zip tool will not store, damaged entries): the
// manifest with `files`, then `entries`; served under /packs/<name>.
std::string hand_made_pack(FakeServer& server, const std::string& name, const Json& files,
                           std::vector<ZipWriterEntry> entries) {
  Json index{{"formatVersion", 1},
             {"versionId", "1"},
             {"name", "n"},
             {"files", files},
             {"dependencies", {{"minecraft", "1.21.4"}}}};
  ZipWriter z;
  z.add("modrinth.index.json", index.dump(), 8);
  for (auto& e : entries) z.add(std::move(e));
  server.serve("/packs/" + name, z.finish());
  return std::string(kCdn) + "/packs/" + name;
}

// The manifest entry of a file served at /data/<name>.
Json file_entry(const std::string& path, const std::string& name, const std::string& bytes) {
  return Json{
      {"path", path}, {"hashes", {{"sha1", sha1_hex(bytes)}}}, {"downloads", {std::string(kCdn) + "/data/" + name}}};
}

// A file whose answer waits until the test lets it go (or 20 s have passed): whether the import
// waited for the transfer shows as the answer having gone out before the import returned.
class HeldFile {
 public:
  HeldFile(FakeServer& server, const std::string& path, std::string body) {
    server.route("GET", path, [state = state_, body = std::move(body)](const auto&) {
      std::unique_lock lk(state->m);
      state->requested = true;
      state->cv.notify_all();
      state->cv.wait_for(lk, std::chrono::seconds(20), [&] { return state->released; });
      state->answered = true;
      return quarn::testing::FakeResponse::bytes(body);
    });
  }
  ~HeldFile() { release(); }
  // Until its transfer has reached the server (at most 10 s).
  bool wait_requested() {
    std::unique_lock lk(state_->m);
    return state_->cv.wait_for(lk, std::chrono::seconds(10), [&] { return state_->requested; });
  }
  bool answered() {
    std::lock_guard lk(state_->m);
    return state_->answered;
  }
  void release() {
    std::lock_guard lk(state_->m);
    state_->released = true;
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool requested = false, released = false, answered = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

bool has_part_files(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".part") return true;
  return false;
}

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
  pack.file(w.server, "mods/a.jar", a,
            {{"hashes", {{"sha1", sha1_hex(a)}, {"sha512", sha512_of(a, w.h->temp() / "x")}}}});
  pack.file(w.server, "mods/b.jar", b, {{"env", {{"client", "required"}, {"server", "unsupported"}}}});
  pack.file(w.server, "mods/server-only.jar", "server", {{"env", {{"client", "unsupported"}, {"server", "required"}}}});
  pack.file(w.server, "config/c.toml", cfg);
  pack.file(w.server, "mods\\a.jar", a);  // the same file again (Windows separator): found in place
  for (int i = 1; i <= 37; ++i)
    pack.override_file("config/o" + std::to_string(i) + ".txt", "override " + std::to_string(i));
  pack.override_file("config/deep/nest/x.txt", "nested");
  pack.override_file("options.txt", "fov:90\n");
  pack.override_file("config/c.toml", "from the overrides\n");
  // The client's folder follows the common one; the server's is never applied.
  pack.override_file("options.txt", "fov:100\n", "client-overrides");
  pack.override_file("config/client.txt", "client only", "client-overrides");
  pack.override_file("server.properties", "motd=x", "server-overrides");
  auto url = pack.build(w.server, "quarn.mrpack");

  auto events = std::make_shared<RecordingHandle>();
  auto id = w.import(url, events, "Mein Pack");
  ASSERT_TRUE(id) << display_app_error(id.error());

  EXPECT_EQ(progress_of(*events), (Progress{{"modpack-download", 0, 1},
                                            {"modpack-download", 1, 1},
                                            {"modpack-files", 1, 5},
                                            {"modpack-files", 2, 5},
                                            {"modpack-files", 4, 5},
                                            {"modpack-files", 5, 5},
                                            {"modpack-overrides", 1, 42},
                                            {"modpack-overrides", 17, 42},
                                            {"modpack-overrides", 33, 42},
                                            {"modpack-overrides", 42, 42}}));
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
  EXPECT_EQ(slurp(inst / "options.txt"), "fov:100\n");
  EXPECT_EQ(slurp(inst / "config" / "client.txt"), "client only");
  EXPECT_FALSE(fs::exists(inst / "server.properties"));
  EXPECT_EQ(w.server.count("/data/0/a.jar"), 1u);
  EXPECT_EQ(w.server.count("/data/4/a.jar"), 0u);  // already in place
  EXPECT_EQ(w.server.count("/data/2/server-only.jar"), 0u);
  // Nothing of the import is left beside the instance, nor its marker inside.
  EXPECT_EQ(w.instance_folders(), std::vector<std::string>{*id});
  EXPECT_FALSE(has_part_files(inst));
  EXPECT_FALSE(fs::exists(inst / std::string(kImportUnfinishedMarker)));

  // Through the dispatcher: the reply is the id; without a name the manifest's name is taken.
  auto reply = w.h->ok(
      "install_modpack",
      Json{{"args", {{"mrpack_url", url}, {"project_id", "P"}, {"version_id", "V"}, {"version_number", "1"}}}}.dump());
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
  for (const auto& [deps, loader] :
       std::vector<Row>{{{{"minecraft", "1.20.1"}, {"forge", "47"}, {"fabric-loader", "0.15"}}, "fabric"},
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
    std::string contains = "";
    Json config = Json::object();  // launcher-config.json keys besides the origin override
  };
  // Hostile file hosts: bodies without end, lengths that say more than the manifest.
  auto endless = [](std::optional<std::uint64_t> size, Fault fault) {
    return [size, fault](PackWorld& w, PackBuilder& p) {
      p.file(w.server, "mods/ok.jar", "ok");
      Json extra = Json::object();
      if (size)
        extra["fileSize"] = *size;
      else
        extra["fileSize"] = nullptr;
      p.file(w.server, "mods/endless.jar", "short", extra);
      w.server.inject("/data/1/endless.jar", fault);
      return p.build(w.server, "p.mrpack");
    };
  };
  const Json small_entries{{"archive_limits", {{"max_entry_bytes", 1 << 20}}}};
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
         auto bytes =
             ZipWriter()
                 .add(
                     "modrinth.index.json",
                     R"({"formatVersion":1,"versionId":"1","name":"n","files":[],"dependencies":{"minecraft":"1.21.4"}})",
                     8)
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
       "hash mismatch for mods/bad.jar"},
      {"wrong sha512",
       [](PackWorld& w, PackBuilder& p) {
         p.file(w.server, "mods/bad.jar", "bad",
                {{"hashes", {{"sha1", sha1_hex("bad")}, {"sha512", std::string(128, '0')}}}});
         return p.build(w.server, "p.mrpack");
       },
       "hash mismatch for mods/bad.jar"},
      {"damaged override",
       [](PackWorld& w, PackBuilder&) {
         auto bytes =
             ZipWriter()
                 .add(
                     "modrinth.index.json",
                     R"({"formatVersion":1,"versionId":"1","name":"n","files":[],"dependencies":{"minecraft":"1.21.4"}})",
                     8)
                 .add(ZipWriterEntry{.name = "overrides/config/bad.txt", .data = "text", .crc = 7})
                 .finish();
         w.server.serve("/packs/damaged.mrpack", bytes);
         return std::string(kCdn) + "/packs/damaged.mrpack";
       },
       "io: overrides/config/bad.txt: CRC-32 mismatch"},
      {"manifest over its limit", [](PackWorld& w, PackBuilder& p) { return p.build(w.server, "p.mrpack"); },
       "zip: entry modrinth.index.json declares ", "over the limit of 100 bytes for a document",
       Json{{"archive_limits", {{"max_manifest_bytes", 100}}}}},
      {"endless file without a size", endless(std::nullopt, Fault::huge_body(1ull << 40, false)),
       "http: error reading response body for url (", "longer than the 1048576 bytes expected for mods/endless.jar",
       small_entries},
      {"endless file with a size of 0", endless(0, Fault::huge_body(1ull << 40, false)),
       "http: error reading response body for url (", "longer than the 1048576 bytes expected for mods/endless.jar",
       small_entries},
      {"endless file beyond its size", endless(1000, Fault::huge_body(1ull << 40, false)),
       "http: error reading response body for url (", "longer than the 1000 bytes expected for mods/endless.jar"},
      {"length announced beyond its size", endless(1000, Fault::huge_body(1ull << 30, true)),
       "http: error reading response body for url (", "longer than the 1000 bytes expected for mods/endless.jar"},
      {"endless archive",
       [](PackWorld& w, PackBuilder&) {
         w.server.serve("/packs/endless.mrpack", "");
         w.server.inject("/packs/endless.mrpack", Fault::huge_body(1ull << 40, false));
         return std::string(kCdn) + "/packs/endless.mrpack";
       },
       "http: error reading response body for url (", "longer than the 1048576 bytes expected for the modpack archive",
       Json{{"archive_limits", {{"max_archive_bytes", 1 << 20}}}}},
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
  // A failure on the disk names the file it met: a name longer than a folder entry may be.
  const std::string too_long(300, 'n');
  rows.push_back({"a file the disk refuses",
                  [&](PackWorld& w, PackBuilder& p) {
                    p.file(w.server, "mods/ok.jar", "ok");
                    p.file(w.server, "mods/" + too_long + ".jar", "x");
                    return p.build(w.server, "p.mrpack");
                  },
                  "io: mods/" + too_long + ".jar: ", "File name too long"});
  rows.push_back({"an override the disk refuses",
                  [&](PackWorld& w, PackBuilder&) {
                    return hand_made_pack(w.server, "o.mrpack", Json::array(),
                                          {{.name = "overrides/ok.txt", .data = "fine"},
                                           {.name = "overrides/config/" + too_long + ".txt", .data = "x"}});
                  },
                  "io: overrides/config/" + too_long + ".txt: ", "File name too long"});
  rows.push_back({"an override below a file",
                  [&](PackWorld& w, PackBuilder&) {
                    return hand_made_pack(w.server, "o.mrpack", Json::array(),
                                          {{.name = "overrides/config", .data = "a file"},
                                           {.name = "overrides/config/a.txt", .data = "x"}});
                  },
                  "io: overrides/config/a.txt: "});
  // Names Windows cannot hold fail alike on every system, as unsafe paths, before anything stays.
  for (std::string c : {"<", ">", "\"", "|", "?", "*", "\x01"}) {
    rows.push_back({"a file path with " + c,
                    [c](PackWorld& w, PackBuilder& p) {
                      p.file(w.server, "mods/ok.jar", "ok");
                      p.file(w.server, "mods/a" + c + "b.jar", "x");
                      return p.build(w.server, "p.mrpack");
                    },
                    "unsafe path: mods/a" + c + "b.jar"});
    rows.push_back({"an override with " + c,
                    [c](PackWorld& w, PackBuilder&) {
                      return hand_made_pack(w.server, "o.mrpack", Json::array(),
                                            {{.name = "overrides/ok.txt", .data = "fine"},
                                             {.name = "overrides/config/a" + c + "b.txt", .data = "x"}});
                    },
                    "unsafe path: config/a" + c + "b.txt"});
  }
  for (auto& row : rows) {
    PackWorld w(row.config);
    w.h->ok("create_instance", R"({"name":"Existing","versionId":"1.21.4"})");
    auto before_store = slurp(w.h->root() / "instances.json");
    auto before_folders = w.instance_folders();
    PackBuilder pack{w.h->temp() / "pack"};
    auto url = row.make(w, pack);
    auto events = std::make_shared<RecordingHandle>();
    auto r = w.import(url, events);
    ASSERT_FALSE(r) << row.what;
    EXPECT_TRUE(display_app_error(r.error()).starts_with(row.error_prefix))
        << row.what << ": " << display_app_error(r.error());
    EXPECT_NE(display_app_error(r.error()).find(row.contains), std::string::npos)
        << row.what << ": " << display_app_error(r.error());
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

// instances.json cannot be written at the end (a folder stands in its way, which stops root as
// well as anyone): the import fails with that error, leaves no folder and no record, and the
// process goes on; once the file can be written, the next import saves its instance alone.
TEST(ModpackImport, ARecordThatCannotBeSavedFailsTheImportAndLeavesNothing) {
  PackWorld w;
  PackBuilder pack{w.h->temp() / "pack"};
  pack.file(w.server, "mods/a.jar", "a");
  pack.override_file("options.txt", "fov:90\n");
  auto url = pack.build(w.server, "p.mrpack");
  auto store_file = w.h->root() / "instances.json";
  fs::create_directories(store_file / "in the way");

  auto r = w.import(url, std::make_shared<RecordingHandle>());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io) << display_app_error(r.error());
  EXPECT_EQ(w.instance_folders(), std::vector<std::string>{});
  EXPECT_EQ(w.h->ok("list_instances"), Json::array());

  fs::remove_all(store_file);
  auto id = w.import(url, std::make_shared<RecordingHandle>());
  ASSERT_TRUE(id) << display_app_error(id.error());
  auto saved = parse_json(slurp(store_file)).value()["instances"];
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["id"], *id);
  EXPECT_EQ(w.instance_folders(), std::vector<std::string>{*id});
}

// Files arrive several at once, yet the page sees the events in manifest order; the first failure
// ends the import, whatever its place in the manifest.
TEST(ModpackImport, FilesArriveTogetherAndReportInManifestOrder) {
  PackWorld w;
  PackBuilder pack{w.h->temp() / "pack"};
  for (int i = 0; i < 6; ++i)
    pack.file(w.server, "mods/f" + std::to_string(i) + ".jar", std::string(5000 + i, 'a' + i));
  pack.files[3]["env"] = {{"client", "unsupported"}};
  auto url = pack.build(w.server, "p.mrpack");
  w.server.inject("/data/0/f0.jar", Fault::delay_by(std::chrono::milliseconds(600)));
  w.server.inject("/data/1/f1.jar", Fault::delay_by(std::chrono::milliseconds(300)));
  // The others take a while too, so that three transfers overlap however the requests arrive.
  for (int i : {2, 4, 5})
    w.server.inject("/data/" + std::to_string(i) + "/f" + std::to_string(i) + ".jar",
                    Fault::delay_by(std::chrono::milliseconds(200)));
  auto events = std::make_shared<RecordingHandle>();
  auto id = w.import(url, events);
  ASSERT_TRUE(id) << display_app_error(id.error());
  EXPECT_EQ(progress_of(*events), (Progress{{"modpack-download", 0, 1},
                                            {"modpack-download", 1, 1},
                                            {"modpack-files", 1, 6},
                                            {"modpack-files", 2, 6},
                                            {"modpack-files", 3, 6},
                                            {"modpack-files", 5, 6},
                                            {"modpack-files", 6, 6}}));
  EXPECT_GE(w.server.peak_concurrency(), 3u);
  EXPECT_EQ(w.server.count("/data/3/f3.jar"), 0u);

  // The first file fails late, the third at once: the third's failure is the import's, and the
  // files before it are not reported (the import has ended).
  PackWorld w2;
  PackBuilder bad{w2.h->temp() / "pack"};
  bad.file(w2.server, "mods/late.jar", "late", {{"hashes", {{"sha1", sha1_hex("other")}}}});
  bad.file(w2.server, "mods/ok.jar", "ok");
  bad.file(w2.server, "mods/missing.jar", "gone");
  url = bad.build(w2.server, "p.mrpack");
  w2.server.inject("/data/0/late.jar", Fault::delay_by(std::chrono::milliseconds(500)));
  w2.server.inject("/data/2/missing.jar", Fault::status_code(404));
  events = std::make_shared<RecordingHandle>();
  auto r = w2.import(url, events);
  ASSERT_FALSE(r);
  EXPECT_TRUE(display_app_error(r.error()).starts_with("http: HTTP status client error (404 Not Found)"))
      << display_app_error(r.error());
  EXPECT_EQ(progress_of(*events), (Progress{{"modpack-download", 0, 1}, {"modpack-download", 1, 1}}));
  EXPECT_EQ(w2.instance_folders(), std::vector<std::string>{});
}

// The first failure, of a file or of an override, ends the import there and then: a transfer
// under way is cancelled, not waited for, and nothing of the pack stays behind.
TEST(ModpackImport, TheFirstFailureEndsTheImportAtOnce) {
  struct Row {
    std::string what;
    // Makes the pack around the held file /data/held.jar (the manifest's first); returns its URL.
    std::function<std::string(PackWorld&, HeldFile&, const Json& held)> make;
    std::string error_prefix;
  };
  std::vector<Row> rows{
      {"a file fails while another is under way",
       [](PackWorld& w, HeldFile& held, const Json& first) {
         w.server.route("GET", "/data/gone.jar", [&held](const auto&) {
           held.wait_requested();
           return quarn::testing::FakeResponse::text("gone", 404);
         });
         return hand_made_pack(w.server, "p.mrpack", {first, file_entry("mods/gone.jar", "gone.jar", "gone")}, {});
       },
       "http: HTTP status client error (404 Not Found) for url ("},
      {"an entry cannot be fetched at all",
       [](PackWorld& w, HeldFile&, const Json& first) {
         auto none = file_entry("mods/none.jar", "none.jar", "x");
         none["downloads"] = Json::array();
         return hand_made_pack(w.server, "p.mrpack", {first, none}, {});
       },
       "mrpack: no downloads for mods/none.jar"},
      {"an override written beside the downloads is damaged",
       [](PackWorld& w, HeldFile&, const Json& first) {
         return hand_made_pack(w.server, "p.mrpack", Json::array({first}),
                               {{.name = "overrides/config/bad.txt", .data = "text", .crc = 7}});
       },
       "io: overrides/config/bad.txt: CRC-32 mismatch"},
      {"an override name is unsafe",
       [](PackWorld& w, HeldFile&, const Json& first) {
         return hand_made_pack(w.server, "p.mrpack", Json::array({first}),
                               {{.name = "overrides/../x", .data = "escape"}});
       },
       "unsafe path: ../x"},
  };
  for (auto& row : rows) {
    PackWorld w;
    HeldFile held(w.server, "/data/held.jar", "held");
    auto url = row.make(w, held, file_entry("mods/held.jar", "held.jar", "held"));
    auto r = w.import(url, std::make_shared<RecordingHandle>());
    bool waited = held.answered();
    held.release();
    ASSERT_FALSE(r) << row.what;
    EXPECT_TRUE(display_app_error(r.error()).starts_with(row.error_prefix))
        << row.what << ": " << display_app_error(r.error());
    EXPECT_FALSE(waited) << row.what << ": the import waited for the transfer under way";
    EXPECT_EQ(w.instance_folders(), std::vector<std::string>{}) << row.what;
    EXPECT_EQ(w.h->ok("list_instances"), Json::array()) << row.what;
  }
}

// Overrides that touch no manifest file are written while the files download, and the first
// failure of either side is the import's. An override that waits for the files fails after them,
// the overrides before it reported in archive order.
TEST(ModpackImport, OverridesBesideTheDownloadsKeepTheImportsOrder) {
  const std::string manifest = Json{{"formatVersion", 1},
                                    {"versionId", "1"},
                                    {"name", "n"},
                                    {"dependencies", {{"minecraft", "1.21.4"}}},
                                    {"files",
                                     {{{"path", "mods/slow.jar"},
                                       {"hashes", {{"sha1", sha1_hex("slow")}}},
                                       {"downloads", {std::string(kCdn) + "/data/slow.jar"}}}}}}
                                   .dump();
  // The 19th override is damaged; under `name_19` (one that waits for the files, or not).
  auto pack_with = [&](const std::string& name_19) {
    ZipWriter z;
    z.add("modrinth.index.json", manifest, 8);
    for (int i = 1; i <= 20; ++i) {
      if (i == 19)
        z.add(ZipWriterEntry{.name = name_19, .data = "x", .crc = 7});
      else
        z.add("overrides/config/o" + std::to_string(i) + ".txt", "override " + std::to_string(i));
    }
    return z.finish();
  };
  const std::string crc_of_x = fmt::format("{:08x}", crc32(0, reinterpret_cast<const Bytef*>("x"), 1));

  // The file fails late; the damaged override was met long before, and its failure is the import's.
  PackWorld w;
  w.server.serve("/packs/p.mrpack", pack_with("overrides/config/o19.txt"));
  w.server.route("GET", "/data/slow.jar", [](const auto&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return quarn::testing::FakeResponse::text("gone", 404);
  });
  auto events = std::make_shared<RecordingHandle>();
  auto r = w.import(std::string(kCdn) + "/packs/p.mrpack", events);
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()),
            "io: overrides/config/o19.txt: CRC-32 mismatch (stored 00000007, computed " + crc_of_x + ")");
  for (const auto& event : progress_of(*events)) EXPECT_NE(std::get<0>(event), "modpack-overrides");
  EXPECT_EQ(w.instance_folders(), std::vector<std::string>{});

  // The damaged override replaces the file, so it waits for it: overrides 1 to 18 are reported,
  // then it ends the import.
  PackWorld w2;
  w2.server.serve("/packs/p.mrpack", pack_with("overrides/mods/slow.jar"));
  w2.server.serve("/data/slow.jar", "slow");
  events = std::make_shared<RecordingHandle>();
  r = w2.import(std::string(kCdn) + "/packs/p.mrpack", events);
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()),
            "io: overrides/mods/slow.jar: CRC-32 mismatch (stored 00000007, computed " + crc_of_x + ")");
  EXPECT_EQ(progress_of(*events), (Progress{{"modpack-download", 0, 1},
                                            {"modpack-download", 1, 1},
                                            {"modpack-files", 1, 1},
                                            {"modpack-overrides", 1, 20},
                                            {"modpack-overrides", 17, 20}}));
  EXPECT_EQ(w2.instance_folders(), std::vector<std::string>{});
}

}  // namespace
