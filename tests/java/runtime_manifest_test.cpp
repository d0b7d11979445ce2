/*
 * Checks the two steps that lead from Mojang's runtime index to a list of files to install.
 * find_runtime_manifest takes the index, a platform and a component, and gives the address of a
 * manifest with an optional digest. read_runtime_manifest turns such a manifest into entries
 * sorted by key, or refuses it at the first bad entry. Both report failure as an AppError of kind
 * Other, so the tests compare the exact message as well as the kind.
 */
#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "java/runtime_manifest.hpp"

using namespace quarn;

namespace {

// Uses EXPECT because the ASSERT macros return without a value and so can't be used in a function
// that returns Json.
Json fixture_index() {
  auto text = read_file(QUARN_SOURCE_DIR "/tests/fixtures/game-metadata/java_versions.json");
  EXPECT_TRUE(text);
  auto doc = parse_json(*text);
  EXPECT_TRUE(doc) << doc.error();
  return *doc;
}

std::string error_text(const AppError& e) { return display_app_error(e); }

}  // namespace

TEST(RuntimeIndex, RealIndexGivesTheManifestOfEachPlatform) {
  Json index = fixture_index();
  auto linux = find_runtime_manifest(index, "linux", "java-runtime-delta");
  // Stops the test here on failure, since the next lines read through the result.
  ASSERT_TRUE(linux);
  // The address and digest are those recorded in the fixture, so replacing java_versions.json
  // means updating them too.
  EXPECT_EQ(linux->url,
            "https://piston-meta.mojang.com/v1/packages/06a3884df3d9d4072b9b6df541495d81878ad2de/manifest.json");
  EXPECT_EQ(linux->sha1, "06a3884df3d9d4072b9b6df541495d81878ad2de");
  auto windows = find_runtime_manifest(index, "windows-x64", "java-runtime-delta");
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->sha1, "cb4394a27089d19f65d5baa6cf0482c27c3c7865");
}

TEST(RuntimeIndex, MissingPiecesNameComponentAndPlatform) {
  Json index = fixture_index();
  // Each case carries its own index, which lets the real document and small broken ones go through
  // the same loop.
  struct Case {
    Json index;
    std::string platform, component;
  };
  // The broken documents fail at different depths: an address that is a number, a null manifest, a
  // list item that is a number, and an object where the list belongs. All must read as "not
  // there", with the same message as an absent component.
  const Case cases[] = {
      {index, "gamecore", "java-runtime-delta"},     // empty list
      {index, "windows-x86", "java-runtime-delta"},  // empty list
      {index, "linux", "java-runtime-omega"},        // no such component
      {index, "plan9", "jre-legacy"},                // no such platform
      {Json::array(), "linux", "jre-legacy"},        // not an object at all
      {Json::parse(R"({"linux":{"jre-legacy":[{"manifest":{"url":5}}]}})"), "linux", "jre-legacy"},
      {Json::parse(R"({"linux":{"jre-legacy":[{"manifest":null}]}})"), "linux", "jre-legacy"},
      {Json::parse(R"({"linux":{"jre-legacy":[7]}})"), "linux", "jre-legacy"},
      {Json::parse(R"({"linux":{"jre-legacy":{}}})"), "linux", "jre-legacy"},
  };
  for (const auto& c : cases) {
    auto r = find_runtime_manifest(c.index, c.platform, c.component);
    ASSERT_FALSE(r) << c.platform << " " << c.component;
    EXPECT_EQ(r.error().kind, ErrorKind::Other);
    // For the "java-runtime-omega" case this is "no Mojang JRE for component=java-runtime-omega
    // platform=linux".
    EXPECT_EQ(error_text(r.error()), "no Mojang JRE for component=" + c.component + " platform=" + c.platform);
  }
  // An index without a digest for the manifest still gives its address.
  auto plain =
      find_runtime_manifest(Json::parse(R"({"linux":{"x":[{"manifest":{"url":"https://a/m.json"}}]}})"), "linux", "x");
  ASSERT_TRUE(plain);
  // The missing digest has to come back as nullopt, not as an empty string, so that a caller can
  // tell there is nothing to compare with.
  EXPECT_EQ(plain->sha1, std::nullopt);
}

TEST(RuntimeManifest, EntriesInByteOrderWithTheirKinds) {
  // The keys are listed out of order on purpose, and the extra top-level "other" must not disturb
  // the result.
  auto doc = Json::parse(R"({"files": {
    "lib/modules": {"type": "file", "downloads": {"raw": {"url": "https://x/m", "sha1": "aa", "size": 3},
                                                   "lzma": {"url": "https://x/m.lzma"}}},
    "bin/java": {"type": "file", "executable": true, "downloads": {"raw": {"url": "https://x/j", "sha1": "bb"}}},
    "bin": {"type": "directory"},
    "Bin": {"type": "directory"},
    "legal/java.base/LICENSE": {"type": "link", "target": "../../LICENSE"},
    "odd": {"type": "socket"},
    "untyped": {},
    "numeric": {"type": 3}
  }, "other": 1})");
  auto r = read_runtime_manifest(doc);
  ASSERT_TRUE(r) << error_text(r.error());
  std::vector<std::string> keys;
  for (const auto& e : *r) keys.push_back(e.key);
  // Byte order puts "Bin" before "bin" because capitals have lower codes, and "bin" before
  // "bin/java" because a prefix sorts first. A directory therefore comes before its contents. The
  // fixed indexes below rely on this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"Bin", "bin", "bin/java", "legal/java.base/LICENSE", "lib/modules",
                                            "numeric", "odd", "untyped"}));
  EXPECT_EQ((*r)[1].kind, RuntimeEntryKind::Directory);
  EXPECT_EQ((*r)[2].kind, RuntimeEntryKind::File);
  EXPECT_TRUE((*r)[2].executable);
  // The address comes from the "raw" download. The "lzma" variant of lib/modules has no digest, so
  // the "aa" checked below can only be from "raw" as well.
  EXPECT_EQ((*r)[2].url, "https://x/j");
  EXPECT_EQ((*r)[2].relative, std::filesystem::path("bin") / "java");
  EXPECT_EQ((*r)[3].kind, RuntimeEntryKind::Link);
  // The target is kept as written, although a key containing ".." would be refused. Seen from
  // legal/java.base it leads to LICENSE at the top of the runtime.
  EXPECT_EQ((*r)[3].link_target, "../../LICENSE");
  EXPECT_FALSE((*r)[4].executable);
  EXPECT_EQ((*r)[4].sha1, "aa");
  // Entries 5 to 7 are "numeric", "odd" and "untyped": a type that is no string, an unknown one
  // and none at all. They are kept as Other and don't fail the whole manifest.
  for (std::size_t i : {5u, 6u, 7u}) EXPECT_EQ((*r)[i].kind, RuntimeEntryKind::Other) << keys[i];
}

TEST(RuntimeManifest, Refusals) {
  struct Case {
    const char* doc;
    const char* text;
  };
  // The cases follow the order of the checks: "files" must be an object, then downloads, raw, url
  // and sha1 must be present. The path check comes before those, since "bin/../../x" has no
  // downloads either and is still reported as unsafe. It covers every kind of entry, as
  // "/etc/passwd" with type "other" shows. In the walk order case "b" is reported although "z" is
  // written first, because entries are visited by key.
  const Case cases[] = {
      {R"({})", "Mojang JRE manifest missing files"},
      {R"({"files": []})", "Mojang JRE manifest missing files"},
      {R"({"files": {"a": {"type": "file"}}})", "no downloads for a"},
      {R"({"files": {"a": {"type": "file", "downloads": {"lzma": {}}}}})", "no raw download for a"},
      {R"({"files": {"a": {"type": "file", "downloads": {"raw": {"sha1": "x"}}}}})", "no url for a"},
      {R"({"files": {"a": {"type": "file", "downloads": {"raw": {"url": 1, "sha1": "x"}}}}})", "no url for a"},
      {R"({"files": {"a": {"type": "file", "downloads": {"raw": {"url": "u"}}}}})", "no sha1 for a"},
      // The first bad entry in walk order is the one reported.
      {R"({"files": {"z": {"type": "file"}, "b": {"type": "file", "downloads": {}}}})", "no raw download for b"},
      {R"({"files": {"../escape": {"type": "directory"}}})", "unsafe path in runtime manifest: ../escape"},
      {R"({"files": {"/etc/passwd": {"type": "other"}}})", "unsafe path in runtime manifest: /etc/passwd"},
      {R"({"files": {"bin/../../x": {"type": "file"}}})", "unsafe path in runtime manifest: bin/../../x"},
      {R"({"files": {"C:/Windows": {"type": "directory"}}})", "unsafe path in runtime manifest: C:/Windows"},
  };
  for (const auto& c : cases) {
    auto r = read_runtime_manifest(Json::parse(c.doc));
    ASSERT_FALSE(r) << c.doc;
    EXPECT_EQ(r.error().kind, ErrorKind::Other);
    EXPECT_EQ(error_text(r.error()), c.text);
  }
}
