#include <fstream>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "core/atomic_file.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using quarn::test::run_task;
using quarn::test::TempDir;

namespace {

void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> corrupt_copies(const std::filesystem::path& root, const std::string& name) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(root))
    if (e.path().filename().string().starts_with(name + ".corrupt-")) out.push_back(*read_file(e.path()));
  return out;
}

TEST(AppState, FreshRootHasDefaultsAndWritesNoStoreFile) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  EXPECT_TRUE(std::filesystem::is_directory(root / "assets" / "objects"));
  for (auto f : {"accounts.json", "instances.json", "settings.json"}) EXPECT_FALSE(std::filesystem::exists(root / f));
  auto settings = run_task([&]() -> Task<AppSettings> { co_return *co_await state->settings->lock(); }());
  EXPECT_EQ(settings, AppSettings{});
  EXPECT_EQ(*state->root, root);
}

TEST(AppState, AnUnparsableStoreIsKeptAsideAndTheDefaultUsed) {
  struct Case {
    const char* file;
    std::string content;
  };
  const Case cases[] = {
      {"instances.json", R"({"instances":[{"id":"a","name":"cut off in the mi)"},
      {"instances.json", ""},
      {"settings.json", R"({"default_min_ram_mb":512})"},
      {"settings.json", "\xEF\xBB\xBFnot json"},
      {"accounts.json", "not json"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto root = dir / "QuarnLauncher";
    std::filesystem::create_directories(root);
    write(root / c.file, c.content);
    auto state = run_task(AppState::create(root));
    ASSERT_TRUE(state) << state.error();
    auto instances =
        run_task([&]() -> Task<size_t> { co_return (co_await state->instances->lock())->instances.size(); }());
    EXPECT_EQ(instances, 0u);
    EXPECT_EQ(corrupt_copies(root, c.file), std::vector<std::string>{c.content}) << c.file;
    EXPECT_FALSE(std::filesystem::exists(root / c.file));
  }
}

// Windows editors (Notepad's older default, PowerShell 5.1) start a file with a UTF-8 byte-order
// mark: the store is still the player's and is read as it stands, never kept aside.
TEST(AppState, StoresStartingWithAByteOrderMarkAreRead) {
  const std::string bom = "\xEF\xBB\xBF";
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  std::filesystem::create_directories(root);
  write(root / "settings.json", bom + R"({"default_min_ram_mb":512,"default_max_ram_mb":2048})");
  write(root / "instances.json", bom + R"({"instances":[{"id":"a","name":"n","version_id":"1.8.9","loader":"quilt",
    "min_ram_mb":1,"max_ram_mb":2,"created_at":"2024-05-01T12:00:00Z"}]})");
  write(root / "accounts.json", bom + R"({"accounts":[],"active_uuid":"u"})");
  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  auto settings = run_task([&]() -> Task<AppSettings> { co_return *co_await state->settings->lock(); }());
  EXPECT_EQ(settings.default_max_ram_mb, 2048u);
  auto instances =
      run_task([&]() -> Task<size_t> { co_return (co_await state->instances->lock())->instances.size(); }());
  EXPECT_EQ(instances, 1u);
  auto active = run_task(
      [&]() -> Task<std::optional<std::string>> { co_return (co_await state->accounts->lock())->active_uuid; }());
  EXPECT_EQ(active, "u");
  for (auto f : {"accounts.json", "instances.json", "settings.json"}) {
    EXPECT_EQ(corrupt_copies(root, f), std::vector<std::string>{}) << f;
    EXPECT_TRUE(std::filesystem::exists(root / f)) << f;
  }
}

TEST(AppState, AStoreThatCannotBeReadStopsStartUp) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  std::filesystem::create_directories(root / "accounts.json");  // a directory cannot be read as a file
  auto state = run_task(AppState::create(root));
  ASSERT_FALSE(state);
  EXPECT_TRUE(state.error().starts_with("failed to initialize launcher state: Io(")) << state.error();
}

TEST(AppState, ValidStoresAreLoaded) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  std::filesystem::create_directories(root);
  write(root / "settings.json", R"({"default_min_ram_mb":512,"default_max_ram_mb":2048,"fast_start":true})");
  write(root / "instances.json", R"({"instances":[{"id":"a","name":"n","version_id":"1.8.9","loader":"quilt",
    "min_ram_mb":1,"max_ram_mb":2,"created_at":"2024-05-01T12:00:00Z"}]})");
  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();
  auto settings = run_task([&]() -> Task<AppSettings> { co_return *co_await state->settings->lock(); }());
  EXPECT_EQ(settings.default_min_ram_mb, 512u);
  EXPECT_TRUE(settings.fast_start);
  auto loader =
      run_task([&]() -> Task<Loader> { co_return (co_await state->instances->lock())->instances.at(0).loader; }());
  EXPECT_EQ(loader, Loader::Quilt);
}

}  // namespace
