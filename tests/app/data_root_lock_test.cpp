#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/data_root_lock.hpp"
#include "core/atomic_file.hpp"
#include "core/download.hpp"
#include "core/download_hash.hpp"
#include "core/process.hpp"
#include "modpack/install_mrpack.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::run_task;
using quarn::test::TempDir;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(DataRootLock, OneHolderAtATimeAndTheWaitEndsWhenItLetsGo) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";  // created by the first lock
  auto first = lock_data_root(root, 0ms);
  ASSERT_TRUE(first && *first);
  EXPECT_TRUE(fs::is_regular_file(root / "launcher.lock"));

  auto busy = lock_data_root(root, 150ms);
  ASSERT_TRUE(busy);
  EXPECT_FALSE(*busy);

  auto waiting = std::async(std::launch::async, [&] { return lock_data_root(root, 10s); });
  std::this_thread::sleep_for(200ms);
  **first = platform::FileLock();  // let go
  auto second = waiting.get();
  ASSERT_TRUE(second && *second);
}

TEST(DataRootLock, AChildProcessDoesNotKeepTheLock) {
  // A game started by the launcher may outlive it; the next start must not find the root busy.
  TempDir dir;
  auto lock = lock_data_root(dir.path(), 0ms);
  ASSERT_TRUE(lock && *lock);
  ProcessOptions o;
  o.program = "/bin/sleep";
  o.args = {"30"};
  auto child = Process::spawn(o);
  ASSERT_TRUE(child);
  **lock = platform::FileLock();
  auto again = lock_data_root(dir.path(), 0ms);
  (void)child->kill();
  (void)child->wait();
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again);
}

TEST(DataRootLock, InterruptedSaveNames) {
  for (std::string_view name : {".instances.json.tmp-0123456789ab", ".x.tmp-abcdefabcdef", ".a.tmp-000000000000"})
    EXPECT_TRUE(is_interrupted_save_name(name)) << name;
  for (std::string_view name :
       {"instances.json.tmp-0123456789ab", ".x.tmp-0123456789AB", ".x.tmp-0123456789a", ".x.tmp-0123456789abc",
        ".x.tmp-0123456789ag", ".tmp-0123456789ab", ".x.tmp0123456789ab"})
    EXPECT_FALSE(is_interrupted_save_name(name)) << name;
}

TEST(DataRootLock, AbandonedPartNames) {
  // The names transfers really use, whatever the token's digits are.
  for (auto dest : {"1.21.4.jar", "archive.tar.gz", "fabric-api", ".hidden"})
    EXPECT_TRUE(is_abandoned_part_name(part_path(dest, unique_part_token()).string())) << dest;
  for (std::string_view name :
       {"sodium.jar.0123456789ab-0.part", "x.0123456789ab-ffffffffffffffff.part", ".hidden.0123456789ab-1a.part"})
    EXPECT_TRUE(is_abandoned_part_name(name)) << name;
  for (std::string_view name :
       {"1.21.4.part", "sodium.jar.part", ".0123456789ab-1.part", "x.0123456789ab-.part", "x.0123456789AB-1.part",
        "x.0123456789ab-1A.part", "x.0123456789a-1.part", "x.0123456789abc-1.part", "x.0123456789ab_1.part",
        "x.0123456789ab-1g.part", "x.0123456789ab-10000000000000000.part", "x.0123456789ab-1.part.jar",
        "x.0123456789ab-1.PART", "x-0123456789ab-1.part", "x.0123456789ab-1-2.part", "x.0123456789ab-01.part"})
    EXPECT_FALSE(is_abandoned_part_name(name)) << name;
}

TEST(DataRootLock, AStartRemovesTheLeftoversOfInterruptedWorkOnly) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  const std::string uuid = "0f1e2d3c-4b5a-4978-8a9b-abcdefabcdef";
  const std::string token = unique_part_token();
  const fs::path gone[] = {
      root / ".instances.json.tmp-0123456789ab",
      root / ".settings.json.tmp-a1b2c3d4e5f6",
      root / "versions" / "1.21.4" / "..installed-v1.tmp-00112233aabb",
      root / "java" / "java-runtime-delta" / "..installed-v1.tmp-ffeeddccbbaa",
      root / "instances" / "abc" / "mods" / ".client.jar.tmp-0a0b0c0d0e0f",
      // transfers of killed processes
      part_path(root / "versions" / "1.21.4" / "1.21.4.jar", token),
      root / "java" / "java-runtime-delta" / "bin" / "java.0123456789ab-2f.part",
      root / "instances" / "abc" / "mods" / ("sodium.jar." + token + ".part"),
      // the archive of a crashed import
      root / "instances" / (".import-" + uuid + ".mrpack"),
  };
  const fs::path kept[] = {
      root / "instances.json.tmp-0123456789ab",   // not ours: no leading dot
      root / ".instances.json.tmp-0123456789AB",  // not ours: upper case
      root / "instances" / "abc" / "saves" / "notes.txt",
      root / "assets" / "objects" / "ab" / ".x.tmp-0123456789ab",  // no saves in the download trees
      root / "libraries" / ".y.tmp-0123456789ab",
      root / "assets" / "objects" / "ab" / "abcdef",
      root / "instances" / "abc" / "mods" / "sodium.jar.part",  // no transfer's token
      root / "instances" / "abc" / "mods" / "x.0123456789AB-1.part",
      root / "instances" / (".import-" + uuid),  // a file where imports make folders
      root / "instances" / ".import-0F1E2D3C-4B5A-4978-8A9B-ABCDEFABCDEF.mrpack",
      root / "instances" / ".import-notes.mrpack",
      root / (".import-" + uuid + ".mrpack"),  // imports work in instances/ only
  };
  for (const auto& p : gone) write(p, "half done");
  for (const auto& p : kept) write(p, "keep me");
  // Folders: a crashed import's staging folder goes with what it holds; folders with the files'
  // names, other import-like folders and a linked folder stay, and so does what a link leads to.
  const std::string other_uuid = "11111111-2222-4333-8444-555555555555";
  write(root / "instances" / (".import-" + other_uuid) / "overrides" / "config" / "a.txt", "staged");
  fs::create_directories(root / ".folder.tmp-0123456789ab" / "inside");
  fs::create_directories(root / "versions" / ("v." + token + ".part") / "inside");
  fs::create_directories(root / "instances" / (".import-" + uuid + "x") / "inside");
  fs::create_directories(root / "instances" / "abc" / (".import-" + other_uuid) / "inside");
  fs::create_directories(root / "instances" / (".import-" + other_uuid + ".mrpack") / "inside");
  write(dir / "elsewhere" / "keep.txt", "keep me");
  fs::create_directory_symlink(dir / "elsewhere", root / "instances" / ".import-22222222-3333-4444-8555-666666666666");
  write(root / "instances.json", R"({"instances":[]})");

  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  for (const auto& p : gone) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_EQ(*read_file(p), "keep me") << p;
  EXPECT_FALSE(fs::exists(root / "instances" / (".import-" + other_uuid)));
  EXPECT_TRUE(fs::is_directory(root / ".folder.tmp-0123456789ab" / "inside"));
  EXPECT_TRUE(fs::is_directory(root / "versions" / ("v." + token + ".part") / "inside"));
  EXPECT_TRUE(fs::is_directory(root / "instances" / (".import-" + uuid + "x") / "inside"));
  EXPECT_TRUE(fs::is_directory(root / "instances" / "abc" / (".import-" + other_uuid) / "inside"));
  EXPECT_TRUE(fs::is_directory(root / "instances" / (".import-" + other_uuid + ".mrpack") / "inside"));
  EXPECT_TRUE(fs::is_symlink(root / "instances" / ".import-22222222-3333-4444-8555-666666666666"));
  EXPECT_EQ(*read_file(dir / "elsewhere" / "keep.txt"), "keep me");
  EXPECT_EQ(*read_file(root / "instances.json"), R"({"instances":[]})");
}

TEST(DataRootLock, AStartWalksOnlyWhereTheLauncherWritesThroughTemporaryNames) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  auto inst = root / "instances" / "abc";
  const fs::path gone[] = {
      inst / ".options.txt.tmp-0123456789ab",
      inst / ".quarn-meta.json.tmp-0123456789ab",
      inst / "resourcepacks" / "sketch.0123456789ab-3.part",
      inst / "shaderpacks" / "s.0123456789ab-3.part",
      inst / "config" / ".sodium-options.json.tmp-0123456789ab",
  };
  const fs::path kept[] = {
      // worlds and deeper folders are the player's
      inst / "saves" / "world" / "notes.0123456789ab-1.part", inst / "saves" / "world" / ".level.dat.tmp-0123456789ab",
      inst / "config" / "sub" / ".x.json.tmp-0123456789ab",   inst / "mods" / "sub" / "y.0123456789ab-1.part",
      inst / "screenshots" / "z.0123456789ab-1.part",         root / "webview" / ".x.tmp-0123456789ab",
  };
  for (const auto& p : gone) write(p, "half done");
  for (const auto& p : kept) write(p, "keep me");

  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  for (const auto& p : gone) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_EQ(read_file(p).value_or(""), "keep me") << p;
}

// An import killed after its folder took its place and before instances.json held the instance
// leaves a full folder with the import's marker beside it (inside it, from an earlier version): a
// start removes it. A marked folder with a record (killed after the save) keeps everything but the
// marker; unmarked folders, links, a marker that is no file and a pack's own file of the marker's
// name are never touched; and with instances.json unreadable nothing is removed.
TEST(DataRootLock, AStartRemovesAnImportsFolderThatNeverGotItsRecord) {
  const std::string marker(kImportUnfinishedMarker);
  const std::string record = R"({"instances":[{"id":"saved","name":"n","version_id":"1.21.4","loader":"fabric",
    "min_ram_mb":1024,"max_ram_mb":4096,"created_at":"2024-05-01T12:00:00Z"},
    {"id":"whole","name":"n","version_id":"1.21.4","loader":"fabric",
    "min_ram_mb":1024,"max_ram_mb":4096,"created_at":"2024-05-01T12:00:00Z"}]})";
  struct Row {
    std::string what;
    std::optional<std::string> store;  // instances.json, none for a missing file
    bool sweeps;                       // whether the marked folders are judged at all
  };
  for (const auto& [what, store, sweeps] : std::vector<Row>{{"a readable store", record, true},
                                                            {"no store yet", std::nullopt, true},
                                                            {"an unreadable store", "{\"instances\":[", false}}) {
    TempDir dir;
    auto root = dir / "QuarnLauncher";
    auto instances = root / "instances";
    if (store) write(root / "instances.json", *store);
    for (auto id : {"saved", "lost"}) {
      write(instances / id / "mods" / "a.jar", "mod");
      write(instances / id / marker, "modpack import not finished\n");
    }
    // The marker beside the folder; the folders hold a pack's own file of the marker's name.
    for (auto id : {"whole", "cut"}) {
      write(instances / id / "mods" / "a.jar", "mod");
      write(instances / id / marker, "the pack's own");
      write(instances / (std::string(id) + marker), "modpack import not finished\n");
    }
    write(instances / "packed" / marker, "the pack's own");  // no record, no marker beside it
    write(instances / "plain" / "mods" / "a.jar", "mod");    // no record, no marker: not an import's
    write(instances / "odd" / marker / "inside", "a folder named like the marker");
    write(dir / "elsewhere" / marker, "marked");
    fs::create_directory_symlink(dir / "elsewhere", instances / "linked");

    auto state = run_task(AppState::create(root));
    ASSERT_TRUE(state) << what << ": " << state.error();
    const bool recorded = store == record;
    EXPECT_EQ(fs::exists(instances / "lost"), !sweeps) << what;
    EXPECT_EQ(fs::exists(instances / "saved" / "mods" / "a.jar"), !sweeps || recorded) << what;
    EXPECT_EQ(fs::exists(instances / "saved" / marker), !sweeps) << what;
    EXPECT_EQ(fs::exists(instances / "cut"), !sweeps) << what;
    EXPECT_EQ(fs::exists(instances / ("cut" + marker)), !sweeps) << what;
    EXPECT_EQ(fs::exists(instances / "whole" / "mods" / "a.jar"), !sweeps || recorded) << what;
    EXPECT_EQ(fs::exists(instances / ("whole" + marker)), !sweeps) << what;
    if (!sweeps || recorded) {
      EXPECT_EQ(read_file(instances / "whole" / marker).value_or(""), "the pack's own") << what;
    }
    EXPECT_EQ(read_file(instances / "packed" / marker).value_or(""), "the pack's own") << what;
    EXPECT_EQ(read_file(instances / "plain" / "mods" / "a.jar").value_or(""), "mod") << what;
    EXPECT_TRUE(fs::exists(instances / "odd" / marker / "inside")) << what;
    EXPECT_TRUE(fs::is_symlink(instances / "linked")) << what;
    EXPECT_EQ(read_file(dir / "elsewhere" / marker).value_or(""), "marked") << what;
  }
}

TEST(DataRootLock, TheSweepAfterStartUpRemovesOtherProcessesPartFilesFromTheDownloadTrees) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  const std::string other = "0123456789ab-2f";
  ASSERT_NE(std::string(process_part_token()), "0123456789ab");
  const fs::path gone[] = {
      part_path(root / "libraries" / "org" / "lwjgl" / "lwjgl" / "3.3.3" / "lwjgl-3.3.3.jar", other),
      part_path(root / "assets" / "objects" / "ab" / "abcdef", other),
      part_path(root / "assets" / "indexes" / "19.json", "ffffffffffff-0"),
  };
  const fs::path kept[] = {
      // transfers this process started meanwhile
      part_path(root / "assets" / "objects" / "cd" / "cdef01", unique_part_token()),
      part_path(root / "libraries" / "a" / "b.jar", unique_part_token()),
      root / "assets" / "objects" / "ab" / "abcdef",
      root / "assets" / "objects" / "ab" / ".x.tmp-0123456789ab",  // no saves in the download trees
      root / "libraries" / "c.part",
  };
  for (const auto& p : gone) write(p, "half done");
  for (const auto& p : kept) write(p, "keep me");
  // A linked folder in a download tree is not followed, a linked download tree not walked.
  write(dir / "elsewhere" / part_path("x.jar", other).string(), "keep me");
  fs::create_directory_symlink(dir / "elsewhere", root / "libraries" / "linked");
  auto other_root = dir / "other";
  write(dir / "shared-assets" / part_path("y", other).string(), "keep me");
  fs::create_directories(other_root);
  fs::create_directory_symlink(dir / "shared-assets", other_root / "assets");

  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  for (const auto& p : gone) EXPECT_TRUE(fs::exists(p)) << "start-up itself leaves the download trees: " << p;

  EXPECT_EQ(LeftoverSweep::start(root)->wait(), std::size(gone));
  for (const auto& p : gone) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_EQ(read_file(p).value_or(""), "keep me") << p;
  EXPECT_EQ(*read_file(dir / "elsewhere" / part_path("x.jar", other).string()), "keep me");

  EXPECT_EQ(LeftoverSweep::start(other_root)->wait(), 0u);
  EXPECT_EQ(*read_file(dir / "shared-assets" / part_path("y", other).string()), "keep me");
}

TEST(DataRootLock, ATransferRunningWhileTheSweepWalksKeepsItsPartFile) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  quarn::testing::FakeServer server;
  const std::string body = quarn::testing::fake_bytes(256 * 1024, 7);
  server.serve("/objects/ab/abcdef", body);
  server.inject("/objects/ab/abcdef", quarn::testing::Fault::stall());  // half the body, then nothing
  HttpClientConfig config;
  config.low_speed_time = std::chrono::seconds(1);
  const std::string objects_origin = "https://resources.download.minecraft.net";
  config.origin_overrides[objects_origin] = server.origin();
  auto http = *HttpClient::create(std::move(config));
  auto objects = root / "assets" / "objects" / "ab";
  auto leftover = part_path(objects / "abcdef", "0123456789ab-1");
  write(leftover, "half done");

  auto transfer = std::async(std::launch::async, [&] {
    return run_task(download_to_part(*http, objects_origin + "/objects/ab/abcdef", objects / "abcdef", sha1_hex(body)));
  });
  auto own_part = [&]() -> std::optional<fs::path> {
    for (const auto& e : fs::directory_iterator(objects))
      if (e.path() != leftover && e.path().extension() == ".part") return e.path();
    return std::nullopt;
  };
  // The transfer's file appears with the first bytes; the stall holds it open from then on.
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!own_part() && transfer.wait_for(0s) != std::future_status::ready &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::yield();
  auto part = own_part();
  ASSERT_TRUE(part);

  EXPECT_EQ(LeftoverSweep::start(root)->wait(), 1u);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(*part));
  auto ended = transfer.get();  // the stall ends it
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().kind, ErrorKind::Http) << display_app_error(ended.error());
  EXPECT_FALSE(fs::exists(*part));
}

TEST(DataRootLock, AStoppedSweepRemovesNothingMore) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  for (int i = 0; i < 64; ++i)
    write(part_path(root / "assets" / "objects" / fmt::format("{:02x}", i) / "abcdef", "0123456789ab-1"), "half done");
  auto count_left = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root / "assets")) n += e.is_regular_file();
    return n;
  };
  auto sweep = LeftoverSweep::start(root);
  sweep->stop();
  const std::size_t left = count_left();
  EXPECT_EQ(sweep->wait(), 64u - left);
  EXPECT_EQ(count_left(), left);
}

TEST(DataRootLock, AStoreThatIsNoRegularFileStopsStartUpAndNamesIt) {
  for (auto name : {"accounts.json", "instances.json", "settings.json"}) {
    TempDir dir;
    auto root = dir / "QuarnLauncher";
    fs::create_directories(root);
    ASSERT_EQ(::mkfifo((root / name).c_str(), 0600), 0);
    // A FIFO without a writer used to block start-up for good.
    auto started = std::async(std::launch::async, [&] { return run_task(AppState::create(root)); });
    ASSERT_EQ(started.wait_for(20s), std::future_status::ready) << name;
    auto state = started.get();
    ASSERT_FALSE(state) << name;
    EXPECT_EQ(state.error(), "failed to initialize launcher state: Io(Custom { error: \"" + (root / name).string() +
                                 " is not a regular file\" })");
    EXPECT_TRUE(fs::is_fifo(root / name));
  }
}

TEST(DataRootLock, ALauncherConfigThatIsNoRegularFileOrTooLongStopsStartUpAndNamesIt) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    std::string ending;
  };
  const Case cases[] = {
      // A FIFO used to hang start-up, a link to /dev/zero to eat memory without bound.
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, " is not a regular file"},
      {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, " is not a regular file"},
      {"long",
       [](const fs::path& p) {
         write(p, "{}");
         fs::resize_file(p, kWholeFileLimit + 1);
       },
       " is larger than " + std::to_string(kWholeFileLimit) + " bytes"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto root = dir / "QuarnLauncher";
    fs::create_directories(root);
    auto config = root / "launcher-config.json";
    c.make(config);
    auto started = std::async(std::launch::async, [&] { return run_task(AppState::create(root)); });
    ASSERT_EQ(started.wait_for(20s), std::future_status::ready) << c.what;
    auto state = started.get();
    ASSERT_FALSE(state) << c.what;
    EXPECT_EQ(state.error(), "cannot read " + config.string() + ": io: " + config.string() + c.ending) << c.what;
  }
}

TEST(DataRootLock, ACorruptAccountsFileThatIsALinkIsRenamedAsALink) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  fs::create_directories(root);
  auto target = dir / "elsewhere.json";
  write(target, R"({"accounts": [{"mc_access_token": "secret")");
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const auto mode_before = fs::status(target).permissions();
  fs::create_symlink(target, root / "accounts.json");

  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "accounts.json")));
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename().string().starts_with("accounts.json.corrupt-")) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(fs::is_symlink(kept[0]));
  EXPECT_EQ(fs::read_symlink(kept[0]), target);
  EXPECT_EQ(*read_file(target), R"({"accounts": [{"mc_access_token": "secret")");
  EXPECT_EQ(fs::status(target).permissions(), mode_before);
}

}  // namespace
