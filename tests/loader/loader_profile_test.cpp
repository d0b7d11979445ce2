// The stored loader profile: its exact file form, what the reader accepts, and the ready rule.

#include <fstream>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "loader/loader_profile.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
namespace fs = std::filesystem;

namespace {

// Checks the profile's JSON text, the reader's limits, the main class rule and when a stored
// profile counts as ready. The sample profile names two jars that do not exist until `touch`
// creates them, so the ready test can turn a refusal into success by adding files, and back by
// removing one. Text tests work on strings alone, while the ready test goes through storing and
// reading real files in a temporary folder.
LoaderProfile sample(const fs::path& libs) {
  LoaderProfile p;
  p.loader_version = "0.16.9";
  p.main_class = "net.fabricmc.loader.impl.launch.knot.KnotClient";
  p.library_entries = {
      {"org.ow2.asm:asm", libs / "org/ow2/asm/asm/9.7.1/asm-9.7.1.jar"},
      {"net.fabricmc:intermediary", libs / "net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar"}};
  // The inner and trailing spaces belong to the argument and must come back unchanged.
  p.extra_jvm_args = {"-DFabricMcEmu= net.minecraft.client.main.Main "};
  return p;
}

// Creates the folders first, since ofstream does not. The single byte is no real jar, yet the
// ready test accepts it: the rule looks at presence, not content.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

}  // namespace

TEST(LoaderProfile, WritesTheStoredFormExactly) {
  auto text = serialize_loader_profile(sample("/data/libraries"));
  ASSERT_TRUE(text);
  // Fixes key order, two-space indent and the absence of a final newline. Libraries are
  // two-element arrays, which keeps their order; empty lists and an unset override are written out
  // as [] and null.
  EXPECT_EQ(*text, R"({
  "loader_version": "0.16.9",
  "main_class": "net.fabricmc.loader.impl.launch.knot.KnotClient",
  "library_entries": [
    [
      "org.ow2.asm:asm",
      "/data/libraries/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar"
    ],
    [
      "net.fabricmc:intermediary",
      "/data/libraries/net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar"
    ]
  ],
  "extra_game_args": [],
  "extra_jvm_args": [
    "-DFabricMcEmu= net.minecraft.client.main.Main "
  ],
  "client_jar_override": null
})");
  auto back = deserialize_loader_profile(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sample("/data/libraries"));

  auto with_override = sample("/l");
  with_override.client_jar_override = "/v/1.20.1-forge/client-patched.jar";
  auto again = deserialize_loader_profile(*serialize_loader_profile(with_override));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->client_jar_override, fs::path("/v/1.20.1-forge/client-patched.jar"));
}

TEST(LoaderProfile, ReaderAcceptsAndRefuses) {
  // The object is left open on purpose: each case adds its own tail and closing brace. All
  // required keys are already in it.
  const std::string head = R"({"loader_version":"1","main_class":"a.B","library_entries":[["k","/p"]],)"
                           R"("extra_game_args":[],"extra_jvm_args":[])";
  struct Case {
    std::string text;
    bool ok;
  };
  // Accepted: an absent or null override, unknown keys and outer whitespace. Refused: text after
  // the object, a repeated key, a library with three elements or a numeric path, a missing list,
  // an option as main class, and a numeric override.
  const Case cases[] = {
      {head + "}", true},
      {head + R"(,"client_jar_override":null})", true},
      {head + R"(,"something_else":{"x":1}})", true},
      {"  \n" + head + "}\n\t", true},
      {head + "} x", false},
      {head + R"(,"main_class":"a.C"})", false},
      {R"({"loader_version":"1","main_class":"a.B","library_entries":[["k","/p","x"]],"extra_game_args":[],"extra_jvm_args":[]})",
       false},
      {R"({"loader_version":"1","main_class":"a.B","library_entries":[["k",5]],"extra_game_args":[],"extra_jvm_args":[]})",
       false},
      {R"({"loader_version":"1","main_class":"a.B","library_entries":[],"extra_game_args":[]})", false},
      {R"({"loader_version":"1","main_class":"-javaagent:x.jar","library_entries":[],"extra_game_args":[],"extra_jvm_args":[]})",
       false},
      {head + R"(,"client_jar_override":7})", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(deserialize_loader_profile(c.text).has_value(), c.ok) << c.text;
}

TEST(LoaderProfile, MainClassRule) {
  for (std::string ok : {"Main", "net.fabricmc.loader.impl.launch.knot.KnotClient", "a.b$Inner", "_x.y1"})
    EXPECT_TRUE(is_valid_main_class(ok)) << ok;
  // Each dot-separated part must be non-empty and not start with a digit, so "a.1b" fails while
  // "_x.y1" passes. A leading "-" or "@" would make the java launcher read the name as an option
  // or an argument file.
  for (std::string bad : {"", "-Xmx1G", "@args.txt", "a..b", ".a", "a.", "1a.B", "a.1b", "a b", "a/b", "a;b", "a\nb"})
    EXPECT_FALSE(is_valid_main_class(bad)) << bad;
}

TEST(LoaderProfile, ReadyRule) {
  test::TempDir dir;
  auto libs = dir / "libraries";
  auto file = dir / "versions" / "1.21.4-fabric" / "fabric-version.json";
  auto profile = sample(libs);

  EXPECT_FALSE(test::run_task(read_stored_profile(file))) << "no file";
  test::run_task(store_loader_profile(file, profile));
  EXPECT_FALSE(test::run_task(read_stored_profile(file))) << "libraries missing";
  for (const auto& [key, path] : profile.library_entries) touch(path);
  auto ready = test::run_task(read_stored_profile(file));
  ASSERT_TRUE(ready);
  EXPECT_EQ(*ready, profile);

  // One of two jars is gone, and that is enough to make the whole profile not ready.
  fs::remove(profile.library_entries[1].second);
  EXPECT_FALSE(test::run_task(read_stored_profile(file))) << "one jar deleted";

  LoaderProfile empty;
  empty.loader_version = "x";
  empty.main_class = "a.B";
  // Overwrites the stored profile whose jar was just deleted, so the same path becomes ready
  // again.
  test::run_task(store_loader_profile(file, empty));
  EXPECT_TRUE(test::run_task(read_stored_profile(file))) << "no libraries at all";

  // Forge and NeoForge also need their recorded patched client jar.
  auto forge_dir = dir / "versions" / "1.20.1-forge";
  empty.client_jar_override = forge_dir / "client-patched.jar";
  test::run_task(store_loader_profile(forge_dir / "loader-profile.json", empty));
  // This reader takes the folder, the other one the file. Both see the same record here and differ
  // only over the missing override jar.
  EXPECT_FALSE(test::run_task(read_loader_profile(forge_dir)));
  EXPECT_TRUE(test::run_task(read_stored_profile(forge_dir / "loader-profile.json"))) << "Fabric and Quilt do not look";
  touch(forge_dir / "client-patched.jar");
  EXPECT_TRUE(test::run_task(read_loader_profile(forge_dir)));

  // Cut off after the first key. The result is simply empty, the same as for an absent file.
  ASSERT_TRUE(write_file_atomic(file, "{\"loader_version\":"));
  EXPECT_FALSE(test::run_task(read_stored_profile(file))) << "damaged file";
}

TEST(LoaderProfile, StoreFailureIsQuiet) {
  test::TempDir dir;
  // The folder is taken by a file: nothing can be written, and nothing is thrown or returned.
  std::ofstream(dir / "versions") << "";
  test::run_task(store_loader_profile(dir / "versions" / "x-fabric" / "fabric-version.json", sample(dir / "l")));
  // The blocking file is still a file, so storing did not replace it with a folder.
  EXPECT_TRUE(fs::is_regular_file(dir / "versions"));
}
