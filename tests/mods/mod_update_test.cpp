// An update whose later step fails takes back what it did. The new jar comes from a step written
// here (no catalogue), so this runs on Windows as well; there the replaced jar is held open for
// real, the way a running game holds its jars, and elsewhere its rename fails as it would there.

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>
#include <system_error>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/rename.hpp"
#include "mods/mod_folder.hpp"
#include "mods/update_mod.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using quarn::test::run_task;
using quarn::test::TempDir;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(path_to_utf8(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

// A jar a game holds open: nobody may rename or delete it meanwhile.
class HeldJar {
 public:
  explicit HeldJar(fs::path path) : path_(std::move(path)) {
#ifdef _WIN32
    if (path_.empty()) return;
    handle_ = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path_to_utf8(path_);
#endif
  }
  ~HeldJar() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#endif
  }
  HeldJar(const HeldJar&) = delete;
  HeldJar& operator=(const HeldJar&) = delete;

  // The update's rename of a jar: the real one, which fails for the held jar.
  std::function<Status(const fs::path&, const fs::path&)> rename() const {
    return [this](const fs::path& from, const fs::path& to) -> Status {
#ifndef _WIN32
      if (!path_.empty() && from == path_)
        return fail(AppError::io(std::make_error_code(std::errc::device_or_resource_busy), from));
#endif
      return rename_without_replacing(from, to);
    };
  }

 private:
  fs::path path_;
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

const ModEntryMeta kCatalogue{"P", "v1", "1", std::nullopt, std::nullopt};

TEST(ModUpdateSteps, AFailedStepLeavesTheFolderAndTheRecordAsTheyWere) {
  struct Row {
    std::string what;
    std::vector<std::string> catalogue;  // the files with an entry (every file has the text "<name>")
    std::vector<std::string> by_hand;
    std::optional<std::string> held;  // the jar a running game holds
    bool download_fails = false;
  };
  for (const auto& row : std::vector<Row>{
           {"a catalogue jar held open", {"s-1.jar"}, {}, "s-1.jar"},
           {"a switched-off catalogue jar held open", {"s-1.jar.disabled"}, {}, "s-1.jar.disabled"},
           {"a jar put there by hand held open", {}, {"s-1.jar"}, "s-1.jar"},
           {"held open, the mod's own copy under the new name set aside", {"s-1.jar", "s-2.jar"}, {}, "s-1.jar"},
           {"the download fails, the mod's own copy under the new name set aside",
            {"s-1.jar", "s-2.jar"},
            {},
            std::nullopt,
            true},
       }) {
    TempDir dir;
    auto mods = dir / "instances" / "inst" / "mods";
    auto meta_file = dir / "instances" / "inst" / "quarn-meta.json";
    InstanceMeta before;
    for (const auto& name : row.catalogue) {
      write(mods / name, name);
      auto listed = name.ends_with(".disabled") ? name.substr(0, name.size() - 9) : name;
      before.mods[listed] = kCatalogue;
    }
    for (const auto& name : row.by_hand) write(mods / name, name);
    before.boost_disabled = std::set<std::string>{"s-1.jar.disabled"};
    write(meta_file, mod_meta_to_text(before));
    const auto names_before = names_in(mods);

    HeldJar held(row.held ? mods / *row.held : fs::path());
    UpdateSteps steps;
    steps.place = [&](bool enabled, bool) -> Task<Result<std::uint64_t>> {
      if (row.download_fails) co_return fail(AppError::http("connection lost"));
      write(mods / (enabled ? "s-2.jar" : "s-2.jar.disabled"), "new");
      co_return 3;
    };
    steps.retire = held.rename();
    auto updated = run_task(update_mod_with(dir.path(), "inst", std::string("s-1.jar"), "s-2.jar", std::nullopt,
                                            ModEntryMeta{"P", "v2", "2", std::nullopt, std::nullopt}, steps));
    ASSERT_FALSE(updated) << row.what;
    if (row.held) {
      // The page words the cause in German and names the file.
      EXPECT_EQ(failure_cause(updated.error()), Cause::FileInUse)
          << row.what << ": " << display_app_error(updated.error());
      EXPECT_EQ(updated.error().path, path_to_utf8(mods / *row.held)) << row.what;
    } else {
      EXPECT_EQ(display_app_error(updated.error()), "http: connection lost") << row.what;
    }
    EXPECT_EQ(names_in(mods), names_before) << row.what;
    for (const auto& name : names_before) EXPECT_EQ(slurp(mods / name), name) << row.what;
    EXPECT_EQ(slurp(meta_file), mod_meta_to_text(before)) << row.what;
  }
}

// The same update with nothing held: the copies set aside on the way are gone afterwards.
TEST(ModUpdateSteps, WithNothingHeldOnlyTheNewJarIsLeft) {
  TempDir dir;
  auto mods = dir / "instances" / "inst" / "mods";
  write(mods / "s-1.jar", "old");
  write(mods / "s-2.jar", "own copy");
  InstanceMeta meta;
  meta.mods["s-1.jar"] = kCatalogue;
  meta.mods["s-2.jar"] = kCatalogue;
  write(dir / "instances" / "inst" / "quarn-meta.json", mod_meta_to_text(meta));
  HeldJar nothing{fs::path()};
  UpdateSteps steps;
  steps.place = [&](bool enabled, bool) -> Task<Result<std::uint64_t>> {
    write(mods / (enabled ? "s-2.jar" : "s-2.jar.disabled"), "new");
    co_return 3;
  };
  steps.retire = nothing.rename();
  auto incoming = ModEntryMeta{"P", "v2", "2", std::nullopt, std::nullopt};
  auto updated =
      run_task(update_mod_with(dir.path(), "inst", std::string("s-1.jar"), "s-2.jar", std::nullopt, incoming, steps));
  ASSERT_TRUE(updated) << display_app_error(updated.error());
  EXPECT_EQ(names_in(mods), (std::vector<std::string>{"s-2.jar"}));
  EXPECT_EQ(slurp(mods / "s-2.jar"), "new");
  auto stored = parse_mod_meta(slurp(dir / "instances" / "inst" / "quarn-meta.json")).value();
  EXPECT_EQ(stored.mods, (std::map<std::string, ModEntryMeta>{{"s-2.jar", incoming}}));
}

}  // namespace
