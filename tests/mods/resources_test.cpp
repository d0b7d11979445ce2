// Resource and shader packs, and the tuning page's resource-pack commands, through the real
// dispatcher.

#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "core/download_hash.hpp"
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

struct PackWorld {
  FakeServer server;
  std::unique_ptr<CommandHarness> h;
  PackWorld() {
    Json config{{"origin_overrides", {{std::string(kCdn), server.origin()}}}};
    h = std::make_unique<CommandHarness>(quarn::test::Files{{"launcher-config.json", config.dump()}});
  }
  fs::path dir(std::string_view sub = "resourcepacks") const {
    return h->root() / "instances" / "0000000a-0000-4000-8000-000000000000" / std::string(sub);
  }
};

// "name:enabled" per listed entry.
std::vector<std::string> listed(const Json& list) {
  std::vector<std::string> out;
  for (const auto& e : list)
    out.push_back(e["filename"].get<std::string>() + (e["enabled"].get<bool>() ? ":on" : ":off"));
  return out;
}

TEST(Packs, ListingTableOfBothListings) {
  PackWorld w;
  auto d = w.dir();
  write(d / "b.zip", "bb");
  write(d / "A.zip.disabled", "a");
  write(d / "notes.txt", "x");
  write(d / "c.ZIP", "x");
  write(d / "x.zip.disabled.disabled", "x");
  fs::create_directories(d / "d.zip");
  write(d / ".zip.disabled", "x");
  write(d / ".disabled", "x");
  fs::create_symlink(d / "b.zip", d / "link.zip");
  auto packs = w.h->ok("list_instance_resources",
                       R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"resourcepacks"})");
  EXPECT_EQ(listed(packs), (std::vector<std::string>{".zip:off", "A.zip:off", "b.zip:on"}));
  EXPECT_EQ(packs[2], Json::parse(R"({"filename":"b.zip","enabled":true,"size":2})"));
  EXPECT_EQ(w.h->call("list_instance_resources",
                      R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"resourcepacks"})")
                .json,
            R"([{"filename":".zip","enabled":false,"size":1},{"filename":"A.zip","enabled":false,"size":1},)"
            R"({"filename":"b.zip","enabled":true,"size":2}])");
  // The tuning listing takes every trailing ".disabled" off.
  auto tuning = w.h->ok("tuning_list_resourcepacks", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})");
  EXPECT_EQ(listed(tuning), (std::vector<std::string>{".zip:off", "A.zip:off", "b.zip:on", "x.zip:off"}));

  // Absent folders list as empty and are not created; a plain file in place of one is Io.
  EXPECT_EQ(w.h->ok("list_instance_resources",
                    R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"shaderpacks"})"),
            Json::array());
  EXPECT_EQ(w.h->ok("tuning_list_resourcepacks", R"({"instanceId":"0000000b-0000-4000-8000-000000000000"})"),
            Json::array());
  EXPECT_EQ(w.h->ok("tuning_disable_all_resourcepacks", R"({"instanceId":"0000000b-0000-4000-8000-000000000000"})"), 0);
  EXPECT_FALSE(fs::exists(w.dir("shaderpacks")));
  EXPECT_FALSE(fs::exists(w.h->root() / "instances" / "0000000b-0000-4000-8000-000000000000"));
  write(w.dir("shaderpacks"), "file");
  EXPECT_TRUE(w.h->error("list_instance_resources",
                         R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"shaderpacks"})")
                  .starts_with("io: "));
}

TEST(Packs, SubdirAndFilenameChecksComeBeforeAnything) {
  PackWorld w;
  for (std::string sub : {"mods", "ResourcePacks", "resourcepacks/", "../resourcepacks", ""}) {
    auto s = Json(sub).dump();
    EXPECT_EQ(w.h->error("list_instance_resources",
                         R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":)" + s + "}"),
              "invalid subdir");
    EXPECT_EQ(
        w.h->error("set_resource_enabled",
                   R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":"..","enabled":true,"subdir":)" +
                       s + "}"),
        "invalid subdir");
    EXPECT_EQ(
        w.h->error("remove_instance_resource",
                   R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":"a.zip","subdir":)" + s + "}"),
        "invalid subdir");
    EXPECT_EQ(
        w.h->error(
            "install_resource",
            R"({"instanceId":"0000000a-0000-4000-8000-000000000000","url":"https://x.test/a","filename":"a.zip","subdir":)" +
                s + "}"),
        "invalid subdir");
  }
  // install_resource checks the file name first.
  EXPECT_EQ(
      w.h->error(
          "install_resource",
          R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"mods","url":"https://x.test/a","filename":"a/b.zip"})"),
      "invalid filename");
  for (std::string bad : {"a/b.zip", "a\\b.zip", "..", "", "c:x.zip"}) {
    auto f = Json(bad).dump();
    EXPECT_EQ(
        w.h->error(
            "set_resource_enabled",
            R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"shaderpacks","enabled":true,"filename":)" +
                f + "}"),
        "invalid filename");
    EXPECT_EQ(w.h->error("remove_instance_resource",
                         R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"shaderpacks","filename":)" +
                             f + "}"),
              "invalid filename");
    EXPECT_EQ(
        w.h->error("tuning_set_resourcepack_enabled",
                   R"({"instanceId":"0000000a-0000-4000-8000-000000000000","enabled":true,"filename":)" + f + "}"),
        "invalid filename");
  }
  EXPECT_EQ(w.server.request_count(), 0u);
  EXPECT_FALSE(fs::exists(w.h->root() / "instances" / "0000000a-0000-4000-8000-000000000000"));
}

TEST(Packs, InstallSwitchAndRemove) {
  PackWorld w;
  std::string body(3000, 'p');
  w.server.serve("/p/sketch.zip", body);
  auto url = std::string(kCdn) + "/p/sketch.zip";
  auto install = [&](std::string_view sub, std::string_view name, std::optional<std::string> sha1) {
    Json a{{"instanceId", "0000000a-0000-4000-8000-000000000000"}, {"subdir", sub}, {"url", url}, {"filename", name}};
    if (sha1) a["sha1"] = *sha1;
    return w.h->call("install_resource", a.dump());
  };
  // The instance folder and the pack folder are created; the reply is the name as passed.
  auto ok = install("shaderpacks", "sketch-1.21.zip", sha1_hex(body));
  EXPECT_TRUE(ok.ok) << ok.json;
  EXPECT_EQ(ok.json, R"("sketch-1.21.zip")");
  EXPECT_EQ(slurp(w.dir("shaderpacks") / "sketch-1.21.zip"), body);

  // A wrong or upper-case digest: the part file is gone and an older pack stays.
  write(w.dir() / "old.zip", "older pack");
  auto upper = sha1_hex(body);
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  for (const auto& digest : {upper, std::string(40, 'a'), std::string()}) {
    auto r = install("resourcepacks", "old.zip", digest);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, Json("hash mismatch for " + (w.dir() / "old.zip").string()).dump());
    EXPECT_EQ(names_in(w.dir()), (std::vector<std::string>{"old.zip"}));
    EXPECT_EQ(slurp(w.dir() / "old.zip"), "older pack");
  }
  w.server.inject("/p/sketch.zip", Fault::status_code(500), 1);
  auto r500 = install("resourcepacks", "old.zip", std::nullopt);
  EXPECT_FALSE(r500.ok);
  EXPECT_NE(r500.json.find("http: HTTP status server error (500 Internal Server Error)"), std::string::npos)
      << r500.json;
  EXPECT_EQ(names_in(w.dir()), (std::vector<std::string>{"old.zip"}));
  // Without a digest the body replaces the pack; a disabled copy is not touched.
  write(w.dir() / "old.zip.disabled", "disabled");
  EXPECT_TRUE(install("resourcepacks", "old.zip", std::nullopt).ok);
  EXPECT_EQ(slurp(w.dir() / "old.zip"), body);
  // Equal names keep the folder's enumeration order, which the platform decides.
  auto both = listed(w.h->ok("list_instance_resources",
                             R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"resourcepacks"})"));
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<std::string>{"old.zip:off", "old.zip:on"}));

  // Switching with both forms present changes nothing and names both files, in either
  // command; a missing name changes nothing.
  for (std::string command : {"set_resource_enabled", "tuning_set_resourcepack_enabled"}) {
    for (bool enabled : {false, true}) {
      Json a{{"instanceId", "0000000a-0000-4000-8000-000000000000"}, {"filename", "old.zip"}, {"enabled", enabled}};
      if (command == "set_resource_enabled") a["subdir"] = "resourcepacks";
      auto r = w.h->call(command, a.dump());
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.json, Json(enabled ? "io: old.zip.disabled was not renamed: old.zip is there already"
                                     : "io: old.zip was not renamed: old.zip.disabled is there already")
                            .dump());
      EXPECT_EQ(slurp(w.dir() / "old.zip"), body);
      EXPECT_EQ(slurp(w.dir() / "old.zip.disabled"), "disabled");
    }
  }
  fs::remove(w.dir() / "old.zip.disabled");
  w.h->ok(
      "set_resource_enabled",
      R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"resourcepacks","filename":"old.zip","enabled":false})");
  EXPECT_EQ(names_in(w.dir()), (std::vector<std::string>{"old.zip.disabled"}));
  EXPECT_EQ(slurp(w.dir() / "old.zip.disabled"), body);
  w.h->ok(
      "set_resource_enabled",
      R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"resourcepacks","filename":"ghost.zip","enabled":true})");
  w.h->ok(
      "set_resource_enabled",
      R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"resourcepacks","filename":"old.zip","enabled":true})");
  EXPECT_EQ(names_in(w.dir()), (std::vector<std::string>{"old.zip"}));

  // Removal takes both forms; an unknown name is fine.
  write(w.dir() / "old.zip.disabled", "x");
  EXPECT_EQ(
      w.h->ok("remove_instance_resource",
              R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"resourcepacks","filename":"old.zip"})"),
      nullptr);
  EXPECT_EQ(
      w.h->ok("remove_instance_resource",
              R"({"instanceId":"0000000a-0000-4000-8000-000000000000","subdir":"resourcepacks","filename":"old.zip"})"),
      nullptr);
  EXPECT_TRUE(names_in(w.dir()).empty());
}

TEST(Packs, DownloadsWhosePartFilesWouldCoincideStayApart) {
  PackWorld w;
  std::string zip(200000, 'z'), rar(150000, 'r');
  w.server.serve("/p/a.zip", zip);
  w.server.serve("/p/a.rar", rar);
  w.server.inject("/p/a.zip", Fault::delay_by(std::chrono::milliseconds(100)));
  w.server.inject("/p/a.rar", Fault::delay_by(std::chrono::milliseconds(100)));
  auto call = [&](std::string name) {
    Json a{{"instanceId", "0000000a-0000-4000-8000-000000000000"},
           {"subdir", "resourcepacks"},
           {"url", std::string(kCdn) + "/p/" + name},
           {"filename", name},
           {"sha1", sha1_hex(name == "a.zip" ? zip : rar)}};
    return w.h->call("install_resource", a.dump());
  };
  std::vector<std::future<CommandReply>> r;
  for (auto name : {"a.zip", "a.rar", "a.zip", "a.rar"}) r.push_back(std::async(std::launch::async, call, name));
  for (auto& f : r) {
    auto reply = f.get();
    EXPECT_TRUE(reply.ok) << reply.json;
  }
  EXPECT_EQ(names_in(w.dir()), (std::vector<std::string>{"a.rar", "a.zip"}));
  EXPECT_EQ(slurp(w.dir() / "a.zip"), zip);
  EXPECT_EQ(slurp(w.dir() / "a.rar"), rar);
}

TEST(TuningPacks, DisableAllAndSwitchOne) {
  PackWorld w;
  auto d = w.dir();
  write(d / "a.zip", "a");
  write(d / "b.zip", "b");
  write(d / "c.zip.disabled", "c");
  write(d / "notes.txt", "n");
  fs::create_directories(d / "d.zip");
  write(d / "e.zip", "new e");
  write(d / "e.zip.disabled", "old e");
  // e.zip and e.zip.disabled are both kept: the pair is skipped and not counted.
  EXPECT_EQ(w.h->ok("tuning_disable_all_resourcepacks", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})"), 3);
  EXPECT_EQ(names_in(d), (std::vector<std::string>{"a.zip.disabled", "b.zip.disabled", "c.zip.disabled",
                                                   "d.zip.disabled", "e.zip", "e.zip.disabled", "notes.txt"}));
  EXPECT_EQ(slurp(d / "e.zip"), "new e");
  EXPECT_EQ(slurp(d / "e.zip.disabled"), "old e");
  EXPECT_EQ(listed(w.h->ok("tuning_list_resourcepacks", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})")),
            (std::vector<std::string>{"a.zip:off", "b.zip:off", "c.zip:off", "e.zip:on", "e.zip:off"}));
  EXPECT_EQ(w.h->ok("tuning_disable_all_resourcepacks", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})"), 0);
  fs::remove(d / "e.zip");

  EXPECT_EQ(w.h->ok("tuning_set_resourcepack_enabled",
                    R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":"a.zip","enabled":true})"),
            nullptr);
  EXPECT_TRUE(fs::exists(d / "a.zip"));
  // x.zip.disabled.disabled lists as x.zip here, but switching x.zip on looks for x.zip.disabled.
  write(d / "x.zip.disabled.disabled", "x");
  w.h->ok("tuning_set_resourcepack_enabled",
          R"({"instanceId":"0000000a-0000-4000-8000-000000000000","filename":"x.zip","enabled":true})");
  EXPECT_TRUE(fs::exists(d / "x.zip.disabled.disabled"));
  // Shader packs are never touched.
  write(w.dir("shaderpacks") / "s.zip", "s");
  w.h->ok("tuning_disable_all_resourcepacks", R"({"instanceId":"0000000a-0000-4000-8000-000000000000"})");
  EXPECT_TRUE(fs::exists(w.dir("shaderpacks") / "s.zip"));
}

}  // namespace
