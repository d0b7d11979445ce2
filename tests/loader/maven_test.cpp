// Maven coordinates as files and addresses, the version choices, and the service records.

#include <gtest/gtest.h>

#include "loader/fabric/install_fabric.hpp"
#include "loader/maven.hpp"
#include "loader/quilt/install_quilt.hpp"
#include "support/loader_fakes.hpp"
#include "versions/libraries.hpp"

using namespace quarn;
namespace qt = quarn::testing;

// Feeds coordinates, version lists and service documents to the loader's parsing and choosing
// functions, with no server involved. A coordinate becomes a relative path, an address and a
// library key. A parsed loader list goes on to the version choice, and a parsed launch profile to
// the choice of main class and the filter for string arguments. Most tests are tables or short
// runs of inputs, where the odd inputs mark the borders of each rule.
TEST(LoaderMaven, AddressesAndKeys) {
  struct Case {
    std::string name;
    // Absent and empty differ: nullopt selects the default repository, while "" is used as given
    // and yields "/a/b/1/b-1.jar".
    std::optional<std::string> base;
    std::string rel;
    std::string url;
    std::string key;
  };
  // Dots in the group become folders, and all trailing slashes of the base collapse into one. A
  // fourth part is appended to the file name and to the key, even when empty: "a:b:c:" gives
  // "b-c-.jar" and "a:b:". A fifth part is dropped.
  const Case cases[] = {
      {"a.b:c:1.0", std::nullopt, "a/b/c/1.0/c-1.0.jar", "https://maven.fabricmc.net/a/b/c/1.0/c-1.0.jar", "a.b:c"},
      {"net.fabricmc:intermediary:1.21.4", std::nullopt, "net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar",
       "https://maven.fabricmc.net/net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar",
       "net.fabricmc:intermediary"},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows", "https://libs.example//",
       "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar",
       "https://libs.example/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar", "org.lwjgl:lwjgl:natives-windows"},
      {"a:b:c:", std::nullopt, "a/b/c/b-c-.jar", "https://maven.fabricmc.net/a/b/c/b-c-.jar", "a:b:"},
      {"a:b:1:x:ignored", "https://m.example/", "a/b/1/b-1-x.jar", "https://m.example/a/b/1/b-1-x.jar", "a:b:x"},
      {"a:b:1", "", "a/b/1/b-1.jar", "/a/b/1/b-1.jar", "a:b"},
  };
  for (const auto& c : cases) {
    auto got = fabric_maven_url(c.name, c.base);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->first, c.rel) << c.name;
    EXPECT_EQ(got->second, c.url) << c.name;
    EXPECT_EQ(library_key(c.name), c.key) << c.name;
  }
  EXPECT_EQ(quilt_maven_url("org.quiltmc:quilt-loader:0.26.0", std::nullopt)->second,
            "https://maven.quiltmc.org/repository/release/org/quiltmc/quilt-loader/0.26.0/quilt-loader-0.26.0.jar");
}

TEST(LoaderMaven, HostileCoordinatesAreRefused) {
  // The first two have too few parts. The others carry "..", or a slash that would let a part
  // reach outside its own folder level.
  for (std::string name : {"a:b", "ab", "a:..:1", "a:b:..", "a:b/../../x:1", "a:b:1:../../x", "..:x:1", "/abs:x:1"}) {
    auto got = fabric_maven_url(name, std::nullopt);
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(display_app_error(got.error()), "bad maven coords: " + name);
  }
  auto inside = library_file("/data/libraries", "a/b/1/b-1.jar");
  ASSERT_TRUE(inside);
  EXPECT_EQ(*inside, std::filesystem::path("/data/libraries/a/b/1/b-1.jar"));
  // The file lookup checks the relative path again on its own, with a different message, and does
  // not rely on the coordinate check.
  auto outside = library_file("/data/libraries", "../x.jar");
  ASSERT_FALSE(outside);
  EXPECT_EQ(display_app_error(outside.error()), "unsafe path: ../x.jar");
}

TEST(LoaderChoice, FabricAndQuiltVersions) {
  auto entries = [](std::vector<std::pair<std::string, bool>> list) {
    std::vector<MetaLoaderEntry> out;
    for (auto& [v, s] : list) out.push_back({v, s});
    return out;
  };
  // List order decides, not the version number: 0.3 and 0.2 are skipped as unstable, and 0.1 wins
  // although the stable 0.4 follows.
  EXPECT_EQ(first_stable_fabric_version(entries({{"0.3", false}, {"0.2", false}, {"0.1", true}, {"0.4", true}})),
            "0.1");
  EXPECT_EQ(first_stable_fabric_version(entries({{"0.3", false}})), std::nullopt);
  EXPECT_EQ(first_stable_fabric_version({}), std::nullopt);
  // Every flag is false, yet 0.26.3 is chosen: for Quilt the version text decides, and "-beta" and
  // "-pre" mark the others as unstable.
  EXPECT_EQ(first_stable_quilt_version(entries({{"0.27.0-beta.3", false}, {"0.26.4-pre.1", false}, {"0.26.3", false}})),
            "0.26.3");
  // "-prerelease" is caught through its "-pre" beginning. The match is case-sensitive, so "-Beta"
  // counts as stable.
  EXPECT_EQ(first_stable_quilt_version(entries({{"0.20.0-prerelease", false}, {"0.1-Beta", false}})), "0.1-Beta");
  EXPECT_EQ(first_stable_quilt_version(entries({{"1-beta", false}, {"2-pre", false}})), std::nullopt);
}

TEST(LoaderRecords, PublishedDocumentsRead) {
  auto fabric_list = parse_loader_list(fabric_kind(), qt::loader_fixture("fabric-loader-list.json").dump());
  ASSERT_TRUE(fabric_list) << fabric_list.error();
  EXPECT_EQ(first_stable_fabric_version(*fabric_list), "0.16.9");
  auto quilt_list = parse_loader_list(quilt_kind(), qt::loader_fixture("quilt-loader-list.json").dump());
  ASSERT_TRUE(quilt_list) << quilt_list.error();
  EXPECT_EQ(first_stable_quilt_version(*quilt_list), "0.27.1");

  auto modern = parse_launch_profile(fabric_kind(), qt::loader_fixture("fabric-profile-1.21.4-0.16.9.json").dump());
  ASSERT_TRUE(modern) << modern.error();
  EXPECT_EQ(modern->libraries.size(), 8u);
  EXPECT_TRUE(modern->libraries[0].sha1);
  // A digest is optional per library, even within one profile; without it the download has to turn
  // to the repository's digest file.
  EXPECT_FALSE(modern->libraries[7].sha1);
  // One string containing spaces stays one argument and is not split.
  EXPECT_EQ(collect_string_args(modern->arguments->jvm),
            std::vector<std::string>{"-DFabricMcEmu= net.minecraft.client.main.Main "});
  // An older profile wraps its JVM argument in a rule object: only strings are kept.
  auto older = parse_launch_profile(fabric_kind(), qt::loader_fixture("fabric-profile-1.18.2-0.14.0.json").dump());
  ASSERT_TRUE(older) << older.error();
  EXPECT_TRUE(collect_string_args(older->arguments->jvm).empty());
  auto quilt = parse_launch_profile(quilt_kind(), qt::loader_fixture("quilt-profile-1.21.4-0.27.1.json").dump());
  ASSERT_TRUE(quilt) << quilt.error();
  EXPECT_TRUE(quilt->arguments->jvm.empty());
  EXPECT_EQ(choose_main_class(quilt_kind(), quilt->main_class), std::string(kQuiltMainClass));
}

TEST(LoaderRecords, MainClassAndRefusals) {
  struct Case {
    std::string main_class_json;
    std::string expected;
  };
  // A string is taken as it is, and an object gives its "client" string. Anything else falls back
  // to the Fabric constant, including an object with no usable "client".
  const Case cases[] = {
      {R"("x.Y")", "x.Y"},
      {R"({"client":"c.C","server":"s.S"})", "c.C"},
      {R"({"server":"s.S"})", std::string(kFabricMainClass)},
      {R"({"client":5})", std::string(kFabricMainClass)},
      {"null", std::string(kFabricMainClass)},
      {"42", std::string(kFabricMainClass)},
      {"[]", std::string(kFabricMainClass)},
  };
  for (const auto& c : cases) {
    auto p = parse_launch_profile(fabric_kind(), R"({"mainClass":)" + c.main_class_json + "}");
    ASSERT_TRUE(p) << c.main_class_json;
    EXPECT_EQ(choose_main_class(fabric_kind(), p->main_class), c.expected);
    EXPECT_TRUE(p->libraries.empty());
    // An absent "arguments" stays unset, while absent "libraries" reads as an empty list.
    EXPECT_FALSE(p->arguments);
  }
  // "mainClass" may have an unusable value, as in the table above, but the key itself must be
  // there. A repeated key and a library without a name are refused too.
  EXPECT_FALSE(parse_launch_profile(fabric_kind(), R"({"libraries":[]})"));
  EXPECT_FALSE(parse_launch_profile(fabric_kind(), R"({"mainClass":"a","mainClass":"b"})"));
  EXPECT_FALSE(parse_launch_profile(fabric_kind(), R"({"mainClass":"a","libraries":[{"url":"u"}]})"));
  // For these optional fields null is accepted just like a missing key.
  EXPECT_TRUE(parse_launch_profile(
      fabric_kind(), R"({"mainClass":"a","arguments":null,"libraries":[{"name":"a:b:c","url":null,"sha1":null}]})"));
  // Fabric entries must carry "stable", and one entry without it refuses the whole list. Quilt
  // entries may omit it.
  EXPECT_FALSE(parse_loader_list(fabric_kind(), R"([{"version":"1","stable":true},{"version":"2"}])"));
  EXPECT_TRUE(parse_loader_list(quilt_kind(), R"([{"version":"2"}])"));
  auto err = parse_loader_list(fabric_kind(), R"([{"version":"1","stable":"yes"}])");
  ASSERT_FALSE(err);
  // The flag has to be a real boolean, and the error text names the expected type.
  EXPECT_NE(err.error().find("bool"), std::string::npos) << err.error();
}
