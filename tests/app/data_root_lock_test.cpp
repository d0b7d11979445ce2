#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/data_root_lock.hpp"
#include "core/atomic_file.hpp"
#include "core/process.hpp"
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
  for (std::string_view name : {"instances.json.tmp-0123456789ab", ".x.tmp-0123456789AB", ".x.tmp-0123456789a",
                                ".x.tmp-0123456789abc", ".x.tmp-0123456789ag", ".tmp-0123456789ab", ".x.tmp0123456789ab"})
    EXPECT_FALSE(is_interrupted_save_name(name)) << name;
}

TEST(DataRootLock, AStartRemovesTheLeftoversOfInterruptedSavesOnly) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  const fs::path gone[] = {
      root / ".instances.json.tmp-0123456789ab",
      root / ".settings.json.tmp-a1b2c3d4e5f6",
      root / "versions" / "1.21.4" / "..installed-v1.tmp-00112233aabb",
      root / "java" / "java-runtime-delta" / "..installed-v1.tmp-ffeeddccbbaa",
      root / "instances" / "abc" / "mods" / ".client.jar.tmp-0a0b0c0d0e0f",
  };
  const fs::path kept[] = {
      root / "instances.json.tmp-0123456789ab",               // not ours: no leading dot
      root / ".instances.json.tmp-0123456789AB",              // not ours: upper case
      root / "instances" / "abc" / "saves" / "notes.txt",
      root / "assets" / "objects" / "ab" / ".x.tmp-0123456789ab",  // download trees are left alone
      root / "libraries" / ".y.tmp-0123456789ab",
  };
  for (const auto& p : gone) write(p, "half a save");
  for (const auto& p : kept) write(p, "keep me");
  fs::create_directories(root / ".folder.tmp-0123456789ab" / "inside");
  write(root / "instances.json", R"({"instances":[]})");

  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  for (const auto& p : gone) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_EQ(*read_file(p), "keep me") << p;
  EXPECT_TRUE(fs::is_directory(root / ".folder.tmp-0123456789ab" / "inside"));
  EXPECT_EQ(*read_file(root / "instances.json"), R"({"instances":[]})");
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
