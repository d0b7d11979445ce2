// Names of a pack that differ only in letter case name one file where the file system ignores
// case (Windows) and two files where it does not (Linux). The import follows the file system:
// one place gets what two entries of one path get (the later entry's bytes, the same bytes fetched
// once, an override over the downloaded file); two places get a file each.
// Runs on both systems, the Windows build under Wine.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>

#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "modpack/install_mrpack.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http.hpp"
#include "support/recording_handle.hpp"
#include "support/zip_writer.hpp"

using namespace quarn;
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The file system's own answer, asked in the folder the test works in.
bool file_system_ignores_case(const fs::path& dir) {
  std::ofstream(dir / "probe") << "x";
  return fs::exists(dir / "PROBE");
}

std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[path_to_utf8(e.path().filename())] = read_file(e.path()).value_or("<unreadable>");
  return out;
}

TEST(ModpackCase, NamesThatDifferOnlyInCaseFollowTheFileSystem) {
  test::LoopbackHttp cdn;
  test::CommandHarness h(test::Files{
      {"launcher-config.json", Json{{"origin_overrides", {{"https://cdn.modrinth.com", cdn.origin()}}}}.dump()}});
  const bool one_file = file_system_ignores_case(h.temp());

  Json files = Json::array();
  auto add = [&](const std::string& path, const std::string& bytes, std::chrono::milliseconds delay = {}) {
    auto url_path = "/data/" + std::to_string(files.size());
    cdn.serve(url_path, bytes, delay);
    files.push_back({{"path", path},
                     {"hashes", {{"sha1", sha1_hex(bytes)}}},
                     {"downloads", {"https://cdn.modrinth.com" + url_path}}});
  };
  // The first one is slow: two transfers into one file would leave its bytes there.
  add("mods/Kiste.jar", "erste Kiste", 400ms);
  add("mods/kiste.jar", "zweite Kiste");
  add("config/Ölfass.toml", "Fass");
  add("config/ölfass.toml", "Fass");
  add("mods/Truhe.jar", "heruntergeladen");
  const std::string manifest = Json{
      {"formatVersion", 1},
      {"versionId", "1"},
      {"name", "Groß und klein"},
      {"dependencies", {{"minecraft", "1.21.4"}}},
      {"files", files}}.dump();
  test::ZipWriter zip;
  zip.add("modrinth.index.json", manifest, 8);
  zip.add("overrides/MODS/TRUHE.JAR", "aus dem Paket");
  cdn.serve("/packs/p.mrpack", zip.finish());

  InstallModpackArgs args{"https://cdn.modrinth.com/packs/p.mrpack", "P", "V", "1", std::nullopt, std::nullopt};
  auto id = test::run_task(install_mrpack(std::make_shared<test::RecordingHandle>(), *h.state().http, h.root(),
                                          *h.state().instances, h.state().config->archive_limits, std::move(args)));
  ASSERT_TRUE(id) << display_app_error(id.error());
  const auto dir = h.root() / "instances" / *id;

  if (one_file) {
    // As two entries of one path: the later entry's bytes, fetched after the first one's.
    auto mods = files_in(dir / "mods");
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(read_file(dir / "mods" / "KISTE.JAR").value_or("<missing>"), "zweite Kiste");
    // The same bytes again: found in place, not fetched a second time.
    EXPECT_EQ(files_in(dir / "config").size(), 1u);
    EXPECT_EQ(cdn.count("/data/3"), 0u);
    // The override replaces the downloaded file.
    EXPECT_EQ(read_file(dir / "mods" / "truhe.jar").value_or("<missing>"), "aus dem Paket");
  } else {
    EXPECT_EQ(files_in(dir / "mods"),
              (std::map<std::string, std::string>{
                  {"Kiste.jar", "erste Kiste"}, {"Truhe.jar", "heruntergeladen"}, {"kiste.jar", "zweite Kiste"}}));
    EXPECT_EQ(files_in(dir / "config"),
              (std::map<std::string, std::string>{{"Ölfass.toml", "Fass"}, {"ölfass.toml", "Fass"}}));
    EXPECT_EQ(cdn.count("/data/3"), 1u);
    EXPECT_EQ(read_file(dir / "MODS" / "TRUHE.JAR").value_or("<missing>"), "aus dem Paket");
  }
  EXPECT_EQ(cdn.count("/data/0"), 1u);
  EXPECT_EQ(cdn.count("/data/1"), 1u);
}

}  // namespace
