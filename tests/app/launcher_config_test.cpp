// launcher-config.json: the optional file that points outside services elsewhere.

#include <gtest/gtest.h>

#include <fstream>

#include "app/app_state.hpp"
#include "app/launcher_config.hpp"
#include "core/paths.hpp"
#include "support/temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::run_task;

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(LauncherConfig, AbsentMeansDefaults) {
  test::TempDir dir;
  auto cfg = load_launcher_config(dir.path());
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_TRUE(cfg->origin_overrides.empty());
  EXPECT_FALSE(cfg->extra_ca_file);
  EXPECT_EQ(cfg->archive_limits.zip.max_archive_bytes, 1ull << 30);
  EXPECT_EQ(cfg->archive_limits.zip.max_entry_bytes, 512ull << 20);
  EXPECT_EQ(cfg->archive_limits.zip.max_entries, 100000u);
  EXPECT_EQ(cfg->archive_limits.max_overrides_bytes, 2ull << 30);
  EXPECT_EQ(cfg->archive_limits.zip.max_manifest_bytes, 8ull << 20);
}

TEST(LauncherConfig, ArchiveLimitsCanBeSetOneByOne) {
  test::TempDir dir;
  write(dir / "launcher-config.json",
        R"({"archive_limits": {"max_entry_bytes": 1000, "max_entries": 7, "max_manifest_bytes": 300}})");
  auto cfg = load_launcher_config(dir.path());
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_EQ(cfg->archive_limits.zip.max_entry_bytes, 1000u);
  EXPECT_EQ(cfg->archive_limits.zip.max_entries, 7u);
  EXPECT_EQ(cfg->archive_limits.zip.max_manifest_bytes, 300u);
  EXPECT_EQ(cfg->archive_limits.zip.max_archive_bytes, 1ull << 30);
  EXPECT_EQ(cfg->archive_limits.max_overrides_bytes, 2ull << 30);
}

TEST(LauncherConfig, OverridesCaFileAndOtherKeys) {
  test::TempDir dir;
  write(dir / "launcher-config.json", R"({
    "origin_overrides": {"https://piston-meta.mojang.com/": "http://127.0.0.1:8080/",
                         "https://libraries.minecraft.net": "https://mirror.example:8443"},
    "extra_ca_file": "/etc/mirror-ca.pem",
    "max_body_bytes": 1048576,
    "tuning_access_code": "x"
  })");
  auto cfg = load_launcher_config(dir.path());
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_EQ(cfg->origin_overrides.at("https://piston-meta.mojang.com"), "http://127.0.0.1:8080");
  EXPECT_EQ(cfg->origin_overrides.at("https://libraries.minecraft.net"), "https://mirror.example:8443");
  EXPECT_EQ(cfg->extra_ca_file, fs::path("/etc/mirror-ca.pem"));
  EXPECT_EQ(cfg->tuning_access_code, "x");
  EXPECT_EQ(cfg->max_body_bytes, 1048576u);
}

TEST(LauncherConfig, BadFilesAreRefusedNamingTheFile) {
  const char* bad[] = {
      "{",
      "[]",
      "\xEF\xBB\xBF\xEF\xBB\xBF{}",
      "{} \xEF\xBB\xBF",
      R"({"a": 1, "a": 2})",
      R"({"origin_overrides": []})",
      R"({"origin_overrides": {"https://a.example": 5}})",
      R"({"origin_overrides": {"https://a.example/path": "https://b.example"}})",
      R"({"origin_overrides": {"https://a.example": "https://b.example/path"}})",
      R"({"origin_overrides": {"http://a.example": "https://b.example"}})",
      R"({"origin_overrides": {"https://a.example": "http://b.example"}})",
      R"({"origin_overrides": {"https://a.example": "file:///tmp"}})",
      R"({"extra_ca_file": 3})",
      R"({"archive_limits": {"max_entries": -1}})",
      R"({"archive_limits": {"max_archive_bytes": "1 GiB"}})",
      R"({"archive_limits": 5})",
      R"({"max_body_bytes": 0})",
      R"({"max_body_bytes": -5})",
      R"({"max_body_bytes": "64"})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    test::TempDir dir;
    write(dir / "launcher-config.json", text);
    auto cfg = load_launcher_config(dir.path());
    ASSERT_FALSE(cfg) << text;
    EXPECT_NE(cfg.error().find(path_to_utf8(dir / "launcher-config.json")), std::string::npos) << cfg.error();
  }
  test::TempDir limits;
  write(limits / "launcher-config.json", R"({"archive_limits": {"max_entries": -1}})");
  EXPECT_NE(load_launcher_config(limits.path()).error().find("archive_limits.max_entries: invalid value"),
            std::string::npos);
  // A loopback replacement may be plain http.
  test::TempDir dir;
  write(dir / "launcher-config.json", R"({"origin_overrides": {"https://a.example": "http://localhost:1"}})");
  EXPECT_TRUE(load_launcher_config(dir.path()));
}

// A file saved by a Windows editor that starts it with a UTF-8 byte-order mark is read.
TEST(LauncherConfig, AByteOrderMarkAtTheStartIsRead) {
  test::TempDir dir;
  write(dir / "launcher-config.json",
        "\xEF\xBB\xBF"
        R"({"download_server": "https://maker.example/"})");
  auto cfg = load_launcher_config(dir.path());
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_EQ(cfg->download_server, "https://maker.example");
}

TEST(LauncherConfig, AValueOfTheWrongTypeIsRefusedNamingTheKey) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"download_server": 8080})", "download_server must be a string"},
      {R"({"client_mod_sha1": ["ab"]})", "client_mod_sha1 must be a string"},
      {R"({"tuning_access_code": 1234})", "tuning_access_code must be a string"},
      {R"({"folder_opener": true})", "folder_opener must be a string"},
      {R"({"folder_opener": ""})", "folder_opener must be a program path"},
  };
  for (const auto& [text, why] : cases) {
    test::TempDir dir;
    write(dir / "launcher-config.json", text);
    auto cfg = load_launcher_config(dir.path());
    ASSERT_FALSE(cfg) << text;
    EXPECT_NE(cfg.error().find(why), std::string::npos) << cfg.error();
    EXPECT_NE(cfg.error().find(path_to_utf8(dir / "launcher-config.json")), std::string::npos) << cfg.error();
  }
  // null is absence; a trailing slash of the download server goes.
  test::TempDir dir;
  write(dir / "launcher-config.json", R"({"download_server": "https://d.example/x//", "tuning_access_code": null})");
  auto cfg = load_launcher_config(dir.path());
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_EQ(cfg->download_server, "https://d.example/x");
  EXPECT_EQ(cfg->tuning_access_code, std::nullopt);
}

TEST(LauncherConfig, AnUnreadableOrInvalidFileStopsStartUp) {
  test::TempDir dir;
  auto root = dir / "QuarnLauncher";
  fs::create_directories(root / "launcher-config.json");  // a folder where the file should be
  auto unreadable = run_task(AppState::create(root));
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().find(path_to_utf8(root / "launcher-config.json")), std::string::npos)
      << unreadable.error();

  fs::remove(root / "launcher-config.json");
  write(root / "launcher-config.json", R"({"origin_overrides": {"https://a.example": "http://10.0.0.1"}})");
  auto invalid = run_task(AppState::create(root));
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().find(path_to_utf8(root / "launcher-config.json")), std::string::npos) << invalid.error();

  write(root / "launcher-config.json", R"({"extra_ca_file": ")" + path_to_utf8(dir / "none.pem") + R"("})");
  auto no_ca = run_task(AppState::create(root));
  ASSERT_FALSE(no_ca);
  EXPECT_NE(no_ca.error().find("none.pem"), std::string::npos) << no_ca.error();
}

}  // namespace
}  // namespace quarn
