// The mod ids a jar declares, read from real jars packed by `zip` and `jar`.

#include <gtest/gtest.h>

#include "mods/mod_ids.hpp"
#include "support/mod_jar.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
namespace fs = std::filesystem;

namespace {

using Ids = std::vector<std::string>;

// The [[mods]] table of Forge's example mod, with a dependency that names the loader.
const std::string kForgeToml = R"toml(modLoader="javafml" #mandatory
loaderVersion="[47,)"
license="MIT"
[[mods]] #mandatory
modId="examplemod" #mandatory
version="1.0.0"
displayName="Example Mod"
description='''
A multi-line description may hold anything:
[[mods]]
modId="notamod"
'''
[[dependencies.examplemod]]
    modId="forge"
    mandatory=true
    versionRange="[47,)"
    ordering="NONE"
    side="BOTH"
[[dependencies.examplemod]]
    modId="minecraft"
    mandatory=true
    versionRange="[1.20.1,1.21)"
)toml";

TEST(ModIds, EachLoadersMetadataDeclaresItsIds) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    Ids ids;
    test::JarTool tool = test::JarTool::Zip;
  };
  const std::vector<Case> cases = {
      {"fabric", {{"fabric.mod.json", test::fabric_mod_json("sodium")}, {"a/B.class", "x"}}, {"sodium"}},
      {"fabric packed by jar", {{"fabric.mod.json", test::fabric_mod_json("iris")}}, {"iris"}, test::JarTool::Jar},
      {"fabric with a byte-order mark",
       {{"fabric.mod.json", "\xEF\xBB\xBF" + test::fabric_mod_json("lithium")}},
       {"lithium"}},
      {"quilt",
       {{"quilt.mod.json", R"({"schema_version":1,"quilt_loader":{"group":"g","id":"qsl_base","version":"1"}})"}},
       {"qsl_base"}},
      {"forge: [[mods]] only, not the dependencies or a description",
       {{"META-INF/mods.toml", kForgeToml}},
       {"examplemod"}},
      {"neoforge with two mods",
       {{"META-INF/neoforge.mods.toml",
         "modLoader = \"javafml\"\n[[mods]]\nmodId = 'first_mod'\n[[ mods ]] # the second\n  \"modId\"=\"second-mod\"\n"
         "authors = [\n  \"a\",\n  \"[[mods]]\",\n]\n[[dependencies.first_mod]]\nmodId=\"neoforge\"\n"}},
       {"first_mod", "second-mod"}},
      {"forge with a byte-order mark, as editors on Windows save it",
       {{"META-INF/mods.toml", "\xEF\xBB\xBF[[mods]]\r\nmodId=\"bommod\"\r\n"},
        {"META-INF/neoforge.mods.toml", "\xEF\xBB\xBF[[mods]]\nmodId=\"neobommod\"\n"}},
       {"bommod", "neobommod"}},
      {"a jar for two loaders declares both, each once",
       {{"fabric.mod.json", test::fabric_mod_json("twoway")},
        {"META-INF/mods.toml", "[[mods]]\nmodId=\"twoway\"\n[[mods]]\nmodId=\"twoway_extra\"\n"}},
       {"twoway", "twoway_extra"}},
      {"an unfilled template declares nothing", {{"fabric.mod.json", test::fabric_mod_json("${mod_id}")}}, {}},
      {"broken JSON declares nothing", {{"fabric.mod.json", "{\"id\": \"sodium\""}}, {}},
      {"an id that is no text", {{"fabric.mod.json", R"({"id": 7})"}}, {}},
      {"a library without metadata", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto jar = dir / ("mod" + std::to_string(n++) + ".jar");
    test::make_mod_jar(jar, c.files, c.tool);
    EXPECT_EQ(declared_mod_ids(jar), c.ids) << c.name;
  }
}

TEST(ModIds, WhatIsNoJarDeclaresNothing) {
  test::TempDir dir;
  std::ofstream(dir / "text.jar") << "not a zip archive";
  EXPECT_EQ(declared_mod_ids(dir / "text.jar"), Ids{});
  EXPECT_EQ(declared_mod_ids(dir / "absent.jar"), Ids{});
  fs::create_directories(dir / "folder.jar");
  EXPECT_EQ(declared_mod_ids(dir / "folder.jar"), Ids{});
  // Metadata over the limit is not read.
  std::string big = test::fabric_mod_json("big");
  big.insert(big.size() - 2, std::string(kModMetadataMaxBytes, ' '));
  test::make_mod_jar(dir / "big.jar", {{"fabric.mod.json", big}});
  EXPECT_EQ(declared_mod_ids(dir / "big.jar"), Ids{});
}

}  // namespace
