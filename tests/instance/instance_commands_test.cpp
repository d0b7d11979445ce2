#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/command_harness.hpp"
#include "platform/platform.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
using quarn::test::Files;
namespace fs = std::filesystem;

namespace {

Json read_json(const fs::path& p) {
  auto text = read_file(p);
  EXPECT_TRUE(text) << p;
  auto doc = text ? parse_json(*text) : JsonResult<Json>(std::unexpected("unreadable"));
  EXPECT_TRUE(doc) << p;
  return doc ? *doc : Json();
}

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }

std::string id_of(const Json& instance) { return instance["id"].get<std::string>(); }

TEST(InstanceCommands, EditsChangeOneRecordAndSaveTheStore) {
  CommandHarness h;
  auto a = h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  auto b = h.ok("create_instance", R"({"name":"B","versionId":"1.20.1"})");
  EXPECT_EQ(a["loader"], "vanilla");
  EXPECT_TRUE(fs::is_directory(h.root() / "instances" / id_of(a)));

  EXPECT_EQ(h.ok("rename_instance", R"({"id":")" + id_of(a) + R"(","name":"  spaced  "})"), nullptr);
  EXPECT_EQ(h.ok("set_instance_loader", R"({"id":")" + id_of(b) + R"(","loader":"fabric"})"), nullptr);
  EXPECT_EQ(h.ok("update_instance_ram", R"({"id":")" + id_of(b) + R"(","minRamMb":100,"maxRamMb":50})"), nullptr);

  auto file = read_json(h.root() / "instances.json")["instances"];
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0]["name"], "  spaced  ");
  EXPECT_EQ(file[1]["loader"], "fabric");
  EXPECT_EQ(file[1]["min_ram_mb"], 256);
  EXPECT_EQ(file[1]["max_ram_mb"], 256);
  EXPECT_EQ(h.ok("list_instances"), file);
}

constexpr std::string_view kNope = "0000000a-0000-4000-8000-000000000000";

TEST(InstanceCommands, UnknownIdsChangeNothingAndWriteNothing) {
  CommandHarness h;
  h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  fs::remove(h.root() / "instances.json");
  const std::string nope(kNope), not_found = "instance not found: " + nope;
  EXPECT_EQ(h.error("rename_instance", Json{{"id", nope}, {"name", "x"}}.dump()), not_found);
  EXPECT_EQ(h.error("set_instance_loader", Json{{"id", nope}, {"loader", "forge"}}.dump()), not_found);
  EXPECT_EQ(h.error("update_instance_ram", Json{{"id", nope}, {"minRamMb", 1}, {"maxRamMb", 2}}.dump()), not_found);
  EXPECT_EQ(h.error("duplicate_instance", Json{{"id", nope}}.dump()), not_found);
  EXPECT_EQ(h.error("set_instance_loader", Json{{"id", nope}, {"loader", "Fabric"}}.dump()).substr(0, 40),
            "invalid args `loader` for command `set_i");
  EXPECT_FALSE(fs::exists(h.root() / "instances.json"));
  EXPECT_EQ(h.ok("list_instances").size(), 1u);
}

TEST(InstanceCommands, CreateCopiesTheRamDefaultsAsTheyAre) {
  CommandHarness h;
  h.ok("save_settings", R"({"settings":{"default_min_ram_mb":100,"default_max_ram_mb":50}})");
  auto i = h.ok("create_instance", R"({"name":" Welt ","versionId":"no-such-version"})");
  EXPECT_EQ(i["min_ram_mb"], 100);
  EXPECT_EQ(i["max_ram_mb"], 50);
  EXPECT_EQ(i["name"], " Welt ");
}

TEST(InstanceCommands, EmptyOrBlankNamesAreRefusedAndChangeNothing) {
  CommandHarness h;
  auto a = h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  const auto before = slurp(h.root() / "instances.json");
  // Every character with the Unicode White_Space property counts as blank, and so do invisible
  // ones.
  for (const char* blank : {"", " ", "\t\n\r", "\u00a0", " \u2003\u3000 ", "\u0085\u2028", "\u200b\ufeff "}) {
    SCOPED_TRACE(blank);
    EXPECT_EQ(h.error("create_instance", Json{{"name", blank}, {"versionId", "1.21"}}.dump()),
              "instance name is empty or blank");
    EXPECT_EQ(h.error("rename_instance", Json{{"id", id_of(a)}, {"name", blank}}.dump()),
              "instance name is empty or blank");
  }
  EXPECT_EQ(slurp(h.root() / "instances.json"), before);
  auto list = h.ok("list_instances");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "A");
  EXPECT_EQ(std::distance(fs::directory_iterator(h.root() / "instances"), fs::directory_iterator()), 1);
  // A name that shows something, whatever surrounds it, is taken as it is.
  EXPECT_EQ(h.ok("rename_instance", R"({"id":")" + id_of(a) + R"(","name":"\u3000Ä\u00a0"})"), nullptr);
  EXPECT_EQ(h.ok("list_instances")[0]["name"], "\u3000Ä\u00a0");
}

// Every command that changes the list saves a changed copy first: when instances.json cannot be
// written, the reply is the failure, and the list, the file and the folders stay as they were
// (no deleted instance that keeps its folder, no listed copy without one).
TEST(InstanceCommands, AFailedSaveChangesNothing) {
  CommandHarness h;
  auto a = h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  const std::string id = id_of(a);
  write(h.root() / "instances" / id / "saves" / "world" / "level.dat", "world");
  const auto before = h.ok("list_instances");
  const auto folders = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(h.root() / "instances")) names.push_back(e.path().filename().string());
    return names;
  };
  const auto folders_before = folders();
  // A directory in the file's place: the atomic rename cannot replace it (we run as root, so
  // permissions would not stop the write).
  fs::remove(h.root() / "instances.json");
  fs::create_directory(h.root() / "instances.json");
  const std::pair<const char*, Json> calls[] = {
      {"rename_instance", {{"id", id}, {"name", "B"}}},
      {"set_instance_loader", {{"id", id}, {"loader", "fabric"}}},
      {"update_instance_ram", {{"id", id}, {"minRamMb", 512}, {"maxRamMb", 8192}}},
      {"fix_oom", {{"instanceId", id}, {"newMaxRamMb", 16384}}},
      {"create_instance", {{"name", "C"}, {"versionId", "1.21"}}},
      {"duplicate_instance", {{"id", id}}},
      {"delete_instance", {{"id", id}}},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    auto err = h.error(command, args.dump());
    EXPECT_EQ(err.substr(0, 4), "io: ") << err;
    EXPECT_EQ(h.ok("list_instances"), before);
    EXPECT_EQ(folders(), folders_before);
  }
  EXPECT_EQ(slurp(h.root() / "instances" / id / "saves" / "world" / "level.dat"), "world");
  // Nothing waits in memory for the next save of another command to write it.
  fs::remove(h.root() / "instances.json");
  auto b = h.ok("create_instance", R"({"name":"B","versionId":"1.21"})");
  auto file = read_json(h.root() / "instances.json")["instances"];
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0], before[0]);
  EXPECT_EQ(file[1], b);
}

TEST(InstanceCommands, CreateWhoseFolderFailsChangesNothing) {
  CommandHarness h;
  fs::remove_all(h.root() / "instances");
  write(h.root() / "instances", "a file where the folder belongs");
  auto err = h.error("create_instance", R"({"name":"A","versionId":"1.21"})");
  EXPECT_EQ(err.substr(0, 4), "io: ") << err;
  EXPECT_EQ(h.ok("list_instances"), Json::array());
  EXPECT_FALSE(fs::exists(h.root() / "instances.json"));
}

// A copy whose folder cannot be made whole is not listed, and what was copied goes again.
TEST(InstanceCommands, DuplicateWhoseCopyFailsChangesNothing) {
  CommandHarness h;
  auto a = h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  const fs::path src = h.root() / "instances" / id_of(a);
  write(src / "a.txt", "copied first");
  // A link to a file that is not there: copying it fails.
  fs::create_symlink(h.temp() / "missing", src / "z-dangling");
  const auto stored = slurp(h.root() / "instances.json");
  auto err = h.error("duplicate_instance", R"({"id":")" + id_of(a) + R"("})");
  EXPECT_EQ(err.substr(0, 4), "io: ") << err;
  EXPECT_EQ(h.ok("list_instances").size(), 1u);
  EXPECT_EQ(slurp(h.root() / "instances.json"), stored);
  EXPECT_EQ(std::distance(fs::directory_iterator(h.root() / "instances"), fs::directory_iterator()), 1);
}

TEST(InstanceCommands, DuplicateCopiesTheRecordAndTheTree) {
  CommandHarness h;
  auto a = h.ok("create_instance", R"({"name":"Survival","versionId":"1.21"})");
  h.ok("set_instance_loader", R"({"id":")" + id_of(a) + R"(","loader":"quilt"})");
  const fs::path src = h.root() / "instances" / id_of(a);
  const fs::path outside = h.temp() / "outside";
  write(src / "options.txt", "fov:90");
  write(src / "mods" / "a.jar", "jar");
  write(src / "config" / "deep" / "er" / "x.json", "{}");
  fs::create_directories(src / "empty" / "nested-empty");
  write(outside / "big" / "world.dat", "outside data");
  write(outside / "shared.txt", "shared");
  fs::create_symlink(outside / "shared.txt", src / "linked.txt");
  fs::create_symlink(outside / "big", src / "saves-link");

  auto copy = h.ok("duplicate_instance", R"({"id":")" + id_of(a) + R"("})");
  EXPECT_EQ(copy["name"], "Survival (1)");
  EXPECT_EQ(copy["loader"], "quilt");
  EXPECT_NE(copy["id"], a["id"]);
  EXPECT_EQ(copy["last_played"], nullptr);

  const fs::path dst = h.root() / "instances" / id_of(copy);
  EXPECT_EQ(slurp(dst / "options.txt"), "fov:90");
  EXPECT_EQ(slurp(dst / "mods" / "a.jar"), "jar");
  EXPECT_EQ(slurp(dst / "config" / "deep" / "er" / "x.json"), "{}");
  EXPECT_TRUE(fs::is_directory(dst / "empty" / "nested-empty"));
  EXPECT_TRUE(fs::is_empty(dst / "empty" / "nested-empty"));
  // A link to a file becomes a file with its content; a link to a folder is not entered.
  EXPECT_FALSE(fs::is_symlink(dst / "linked.txt"));
  EXPECT_EQ(slurp(dst / "linked.txt"), "shared");
  EXPECT_TRUE(fs::is_symlink(dst / "saves-link"));
  EXPECT_EQ(fs::read_symlink(dst / "saves-link"), outside / "big");

  auto file = read_json(h.root() / "instances.json")["instances"];
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[1], copy);
}

TEST(InstanceCommands, DuplicateWithoutASourceFolderMakesAnEmptyOne) {
  CommandHarness h;
  auto a = h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  fs::remove_all(h.root() / "instances" / id_of(a));
  auto copy = h.ok("duplicate_instance", R"({"id":")" + id_of(a) + R"("})");
  EXPECT_TRUE(fs::is_directory(h.root() / "instances" / id_of(copy)));
  EXPECT_TRUE(fs::is_empty(h.root() / "instances" / id_of(copy)));
}

TEST(InstanceCommands, DuplicateOfAnIdThatIsNoPlainNameIsRefused) {
  // A hand-edited store may hold such an id; its folder would lie outside "instances".
  CommandHarness h(Files{{"instances.json",
                          R"({"instances":[{"id":"..","name":"Odd","version_id":"1","loader":"vanilla","min_ram_mb":1,)"
                          R"("max_ram_mb":2,"created_at":"2024-01-01T00:00:00Z"}]})"}});
  ASSERT_EQ(h.ok("list_instances").size(), 1u);
  fs::remove(h.root() / "instances.json");
  EXPECT_EQ(h.error("duplicate_instance", R"({"id":".."})"),
            "invalid args `id` for command `duplicate_instance`: `..` is not an instance id");
  EXPECT_EQ(h.ok("list_instances").size(), 1u);
  EXPECT_FALSE(fs::exists(h.root() / "instances.json"));
}

TEST(InstanceCommands, DeleteRemovesTheFolderButNotWhatLinksPointTo) {
  CommandHarness h;
  auto a = h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  auto b = h.ok("create_instance", R"({"name":"B","versionId":"1.21"})");
  const fs::path dir = h.root() / "instances" / id_of(a);
  const fs::path outside = h.temp() / "outside";
  write(outside / "precious" / "world.dat", "keep me");
  write(outside / "file.txt", "keep me too");
  write(dir / "mods" / "a.jar", "jar");
  fs::create_symlink(outside / "precious", dir / "saves");
  fs::create_symlink(outside / "file.txt", dir / "mods" / "link.txt");

  EXPECT_EQ(h.ok("delete_instance", R"({"id":")" + id_of(a) + R"("})"), nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
  EXPECT_EQ(slurp(outside / "precious" / "world.dat"), "keep me");
  EXPECT_EQ(slurp(outside / "file.txt"), "keep me too");
  auto list = h.ok("list_instances");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], b["id"]);
  EXPECT_EQ(read_json(h.root() / "instances.json")["instances"], list);
}

TEST(InstanceCommands, DeleteOfAFolderThatIsItselfALink) {
  CommandHarness h;
  auto a = h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  const fs::path dir = h.root() / "instances" / id_of(a);
  const fs::path outside = h.temp() / "elsewhere";
  write(outside / "world.dat", "keep me");
  fs::remove_all(dir);
  fs::create_directory_symlink(outside, dir);
  EXPECT_EQ(h.ok("delete_instance", R"({"id":")" + id_of(a) + R"("})"), nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
  EXPECT_EQ(slurp(outside / "world.dat"), "keep me");
}

TEST(InstanceCommands, DeleteOfUnknownAndUnsafeIds) {
  CommandHarness h;
  h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  const std::string stray(kNope);
  write(h.root() / "instances" / stray / "f.txt", "x");
  fs::remove(h.root() / "instances.json");
  // Unknown id: saved all the same, and a folder of that name goes.
  EXPECT_EQ(h.ok("delete_instance", Json{{"id", stray}}.dump()), nullptr);
  EXPECT_TRUE(fs::exists(h.root() / "instances.json"));
  EXPECT_FALSE(fs::exists(h.root() / "instances" / stray));
  // Ids that are no plain name are refused and remove no folder at all.
  for (std::string id : {"..", ".", "", "a/..", "..\\..", "C:"}) {
    EXPECT_EQ(h.error("delete_instance", Json{{"id", id}}.dump()),
              "invalid args `id` for command `delete_instance`: `" + id + "` is not an instance id");
  }
  EXPECT_TRUE(fs::is_directory(h.root() / "instances"));
  EXPECT_TRUE(fs::exists(h.root() / "instances.json"));
  EXPECT_EQ(h.ok("list_instances").size(), 1u);
}

// Children of this process that have ended but were not reaped.
int zombie_children() {
  int count = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    auto stat = read_file(e.path() / "stat");
    if (!stat) continue;
    auto close = stat->rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat->substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") ++count;
  }
  return count;
}

TEST(InstanceCommands, OpenFolderStartsTheOpenerWithTheFolderAsItsOnlyArgument) {
  test::TempDir tools;
  const fs::path record = tools / "argv.txt";
  const fs::path opener = tools / "opener with space.sh";
  write(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.string() + ".tmp\"\nmv \"" + record.string() +
                    ".tmp\" \"" + record.string() + "\"\n");
  fs::permissions(opener, fs::perms::owner_all);
  CommandHarness h(Files{{"launcher-config.json", Json{{"folder_opener", opener.string()}}.dump()}});

  EXPECT_EQ(h.ok("open_instance_folder", Json{{"instanceId", kNope}}.dump()), nullptr);
  const fs::path dir = h.root() / "instances" / std::string(kNope);
  EXPECT_TRUE(fs::is_directory(dir));
  for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(slurp(record), "1\n" + dir.string() + "\n");
  int zombies = 1;
  for (int i = 0; i < 1000 && (zombies = zombie_children()) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(zombies, 0);
}

TEST(InstanceCommands, OpenFolderRefusals) {
  CommandHarness h(Files{{"launcher-config.json", R"({"folder_opener":"/nonexistent/opener"})"}});
  EXPECT_EQ(h.error("open_instance_folder", R"({"instanceId":".."})"),
            "invalid args `instanceId` for command `open_instance_folder`: `..` is not an instance id");
  EXPECT_EQ(h.error("open_instance_folder", R"({"instanceId":"a/b"})"),
            "invalid args `instanceId` for command `open_instance_folder`: `a/b` is not an instance id");
  EXPECT_FALSE(fs::exists(h.root() / "instances" / "a"));
  auto err = h.error("open_instance_folder", Json{{"instanceId", kNope}}.dump());
  EXPECT_EQ(err, std::string(platform::folder_opener_name) + ": No such file or directory (os error 2)");
}

// The system's opener starts but finds no program for folders (xdg-open's status 3): the player
// hears of it instead of nothing happening.
TEST(InstanceCommands, AnOpenerThatFailsIsAFailure) {
  test::TempDir tools;
  const fs::path opener = tools / "opener.sh";
  write(opener, "#!/bin/sh\nexit 3\n");
  fs::permissions(opener, fs::perms::owner_all);
  CommandHarness h(Files{{"launcher-config.json", Json{{"folder_opener", opener.string()}}.dump()}});
  auto reply = h.call("open_instance_folder", Json{{"instanceId", kNope}}.dump());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, Json(std::string(platform::folder_opener_name) + ": exited with status 3").dump());
  EXPECT_EQ(Json::parse(reply.failure)["kind"], "program_not_started") << reply.failure;
}

}  // namespace
