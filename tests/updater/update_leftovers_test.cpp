// What an update that ended before its swap leaves beside the program: its download's part file,
// which the next start removes. Built for Windows as well, where the program's name has an
// extension that the part file's name gives up.

#include <fstream>

#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "core/temporary_names.hpp"
#include "support/temp_dir.hpp"
#include "updater/cleanup.hpp"
#include "updater/update.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(UpdateLeftovers, TheDownloadOfAnUpdateThatDidNotFinishIsRemovedAndNothingElse) {
  test::TempDir dir;
  const fs::path targets[] = {dir / "windows" / "quarn-launcher.exe", dir / "linux" / "quarn-launcher",
                              dir / "appimage" / "Quarn-x86_64.AppImage"};
  // Another process's token, as a launcher killed during its update left it.
  const std::string earlier = "0123456789ab-1f";
  std::vector<fs::path> left, kept;
  for (const auto& target : targets) {
    write(target, "the program");
    left.push_back(part_path(target, earlier));
    kept.push_back(target);
    // This process's own download, which may be under way.
    kept.push_back(update_temp_file(target));
    // Other programs' part files, and what only looks like the download.
    const auto stem = path_to_utf8(target.stem());
    kept.push_back(target.parent_path() / ("other-program." + earlier + ".part"));
    kept.push_back(target.parent_path() / path_from_utf8(stem + ".0123456789ab-01.part"));
    kept.push_back(target.parent_path() / path_from_utf8(stem + ".part"));
  }
  EXPECT_EQ(left[0].filename(), "quarn-launcher." + earlier + ".part");
  for (const auto& f : left) write(f, "half a program");
  for (const auto& f : kept) write(f, "kept");
  // A folder of that name is not a download.
  const auto folder = part_path(targets[1], "ba9876543210-2");
  fs::create_directories(folder);

  EXPECT_EQ(remove_abandoned_update_downloads({std::begin(targets), std::end(targets)}), left.size());
  for (const auto& f : left) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(remove_abandoned_update_downloads({std::begin(targets), std::end(targets)}), 0u);
}

}  // namespace
}  // namespace quarn
