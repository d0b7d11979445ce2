#include <csignal>
#include <fstream>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using quarn::test::run_task;
using quarn::test::TempDir;

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  auto file = dir / "sub" / "settings.json";
  ASSERT_TRUE(write_file_atomic(file, "first version, longer than the second"));
  ASSERT_TRUE(write_file_atomic(file, "second"));
  EXPECT_EQ(slurp(file), "second");
  EXPECT_EQ(names_in(dir / "sub"), std::vector<std::string>{"settings.json"});
}

TEST(AtomicWrite, ANameOfTheTemporaryFilesIsRefused) {
  TempDir dir;
  auto r = write_file_atomic(dir / "config" / ".a.json.tmp-0123456789ab", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()),
            "io: .a.json.tmp-0123456789ab is named like a temporary file and is not written");
  EXPECT_EQ(failure_to_json(r.error()),
            (nlohmann::ordered_json{{"kind", "unsafe_path"}, {"path", ".a.json.tmp-0123456789ab"}}));
  EXPECT_FALSE(fs::exists(dir / "config"));
}

TEST(AtomicWrite, AFailedWriteLeavesThePreviousFileByteForByte) {
  TempDir dir;
  auto file = dir / "instances.json";
  const std::string old_content = "{\n  \"instances\": []\n}";
  ASSERT_TRUE(write_file_atomic(file, old_content));

  // Make the kernel refuse the write itself (EFBIG) by capping this process's file size.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit capped = saved;
  capped.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
  auto r = write_file_atomic(file, std::string(4096, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  // The failure names the file being saved, never the temporary file it was written to.
  EXPECT_EQ(r.error().path, path_to_utf8(file));
  EXPECT_EQ(slurp(file), old_content);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"instances.json"});
}

TEST(KeepAside, MovesTheDamagedFileBesideTheOriginal) {
  TempDir dir;
  auto file = dir / "instances.json";
  ASSERT_TRUE(write_file_atomic(file, "{broken"));
  auto kept = keep_aside(file);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(kept->filename().string().starts_with("instances.json.corrupt-"));
  EXPECT_EQ(slurp(*kept), "{broken");
  // A second damaged file in the same second does not overwrite the first.
  ASSERT_TRUE(write_file_atomic(file, "{again"));
  auto kept2 = keep_aside(file);
  ASSERT_TRUE(kept2);
  EXPECT_NE(*kept, *kept2);
  EXPECT_EQ(slurp(*kept), "{broken");
}

TEST(KeepAside, ANameThatCannotBeLookedUpIsAnErrorValueNotAnException) {
  TempDir dir;
  // The kept name is longer than a file name may be: looking it up fails with ENAMETOOLONG.
  auto file = dir / (std::string(240, 'a') + ".json");
  std::ofstream(file) << "{broken";
  Result<std::filesystem::path> kept;
  ASSERT_NO_THROW(kept = keep_aside(file));
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().kind, ErrorKind::Io);
  EXPECT_NE(display_app_error(kept.error()).find("File name too long"), std::string::npos)
      << display_app_error(kept.error());
  EXPECT_EQ(slurp(file), "{broken");
}

TEST(DataDirs, CreatesNineDirectoriesAndStopsAtTheFirstFailure) {
  TempDir dir;
  auto root = dir / "QuarnLauncher";
  ASSERT_TRUE(run_task(create_data_dirs(root)));
  for (auto sub :
       {"instances", "versions", "libraries", "assets", "assets/indexes", "assets/objects", "natives", "java"})
    EXPECT_TRUE(std::filesystem::is_directory(root / sub)) << sub;
  ASSERT_TRUE(run_task(create_data_dirs(root)));  // all present: nothing to do

  auto root2 = dir / "Other";
  std::filesystem::create_directories(root2);
  std::ofstream(root2 / "instances") << "a file where a folder belongs";
  auto r = run_task(create_data_dirs(root2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_FALSE(std::filesystem::exists(root2 / "versions"));
}

TEST(DataDirs, EnsureParentDir) {
  TempDir dir;
  EXPECT_TRUE(run_task(ensure_parent_dir("settings.json")));
  ASSERT_TRUE(run_task(ensure_parent_dir(dir / "a" / "b" / "c" / "f.txt")));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "c"));
}

TEST(Paths, OnlyPlainNamesBecomePathComponents) {
  const std::filesystem::path root = "/data/QuarnLauncher";
  EXPECT_EQ(*version_dir(root, "1.21.4"), root / "versions" / "1.21.4");
  EXPECT_EQ(*version_dir(root, "26.3 Snapshot 9"), root / "versions" / "26.3 Snapshot 9");
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "C:x", std::string("a\0b", 3)}) {
    auto v = version_dir(root, bad);
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error(), AppError::version_not_found(bad));
    auto i = instance_dir(root, bad);
    ASSERT_FALSE(i) << bad;
    EXPECT_EQ(i.error(), AppError::instance_not_found(bad));
  }
  EXPECT_EQ(asset_objects_dir(root), root / "assets" / "objects");
}

TEST(Paths, DataRootFollowsXdgAndIsAbsolute) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/srv/xdg", 1);
  EXPECT_EQ(data_root(), std::filesystem::path("/srv/xdg/QuarnLauncher"));
  setenv("XDG_DATA_HOME", "relative/ignored", 1);  // invalid by the base-dir rules: HOME is used
  EXPECT_TRUE(data_root().is_absolute());
  EXPECT_EQ(data_root().filename(), "QuarnLauncher");
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
