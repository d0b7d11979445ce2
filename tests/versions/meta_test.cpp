// The version description reader, on the real published documents and on small edited ones.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/download_hash.hpp"
#include "versions/libraries.hpp"
#include "platform/platform.hpp"
#include "versions/meta.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(QUARN_SOURCE_DIR "/tests/fixtures/game-metadata");
// These ids serve as fixture file names and as the id expected inside each document.
const char* const kVersions[] = {"1.8.9", "1.12.2", "1.16.5", "1.20.1", "1.21.4", "26.2", "26.3-snapshot-9"};

// EXPECT is used because ASSERT returns without a value and does not compile in a function
// returning a string. After a failed open the path is reported and the empty text is refused by
// the parser.
std::string read_fixture(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  EXPECT_TRUE(in) << p;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(VersionMetaFixtures, EveryPublishedDescriptionReads) {
  for (const char* id : kVersions) {
    // Each version is stored twice, and both copies have to read.
    for (const auto& file :
         {kFixtures / (std::string(id) + ".json"), kFixtures / "official-bytes" / (std::string(id) + ".json")}) {
      auto meta = parse_version_meta(read_fixture(file));
      // ASSERT stops the test here, since the lines below dereference the result.
      ASSERT_TRUE(meta) << file << ": " << meta.error();
      EXPECT_EQ(meta->id, id);
      EXPECT_FALSE(meta->libraries.empty());
      EXPECT_FALSE(meta->downloads.client.url.empty());
      // A SHA-1 written in hex has 40 characters.
      EXPECT_EQ(meta->downloads.client.sha1.size(), 40u);
    }
  }
}

// The old format gives the game arguments as one string, the new one as lists, and each document
// here has just one of the two forms.
TEST(VersionMetaFixtures, ShapesOfTheOldAndNewFormats) {
  auto old = *parse_version_meta(read_fixture(kFixtures / "1.8.9.json"));
  EXPECT_FALSE(old.arguments);
  ASSERT_TRUE(old.minecraft_arguments);
  EXPECT_NE(old.minecraft_arguments->find("${auth_player_name}"), std::string::npos);
  // This differs from the "java-runtime-delta" 21 that a description without a javaVersion gets,
  // so the fallback is not what is seen here.
  EXPECT_EQ(required_java(old).component, "jre-legacy");
  EXPECT_EQ(required_java(old).major_version, 8u);
  // Natives with classifiers only: read, but no artifact.
  auto natives_only = std::find_if(old.libraries.begin(), old.libraries.end(),
                                   [](const Library& l) { return l.natives && l.downloads && !l.downloads->artifact; });
  // Without this check the next line could dereference the end of the list.
  ASSERT_NE(natives_only, old.libraries.end());
  EXPECT_TRUE(natives_only->downloads->classifiers->is_object());

  auto modern = *parse_version_meta(read_fixture(kFixtures / "26.2.json"));
  ASSERT_TRUE(modern.arguments);
  EXPECT_FALSE(modern.minecraft_arguments);
  EXPECT_EQ(modern.type, "release");
  EXPECT_EQ(required_java(modern).component, "java-runtime-epsilon");
  EXPECT_EQ(required_java(modern).major_version, 25u);
  // Rule-guarded argument objects are held whole beside the plain strings.
  auto objects = std::count_if(modern.arguments->game.begin(), modern.arguments->game.end(),
                               [](const Json& j) { return j.is_object(); });
  // Needed next to the check on the first argument: together they show that objects and plain
  // strings live in the same list.
  EXPECT_GT(objects, 0);
  EXPECT_TRUE(modern.arguments->game.front().is_string());
  EXPECT_EQ(modern.asset_index.sha1.size(), 40u);
  // Both numbers sit in the same JSON object, and the comparison would fail if the two were
  // swapped.
  EXPECT_GT(modern.asset_index.total_size, modern.asset_index.size);
}

// Builds the class path of each description for two fixed platforms, so the counts do not depend
// on the computer running the test. The description's rules make the difference: 1.20.1 gives 53
// entries on Linux and 65 on Windows, while the versions up to 1.16.5 give the same number on
// both.
TEST(VersionMetaFixtures, ClassPathForEachDescription) {
  struct Expect {
    const char* id;
    std::size_t linux_entries;
    std::size_t windows_entries;
    const char* first_linux_path;
  };
  // Counted from the documents by hand-written script, client jar included.
  const Expect expected[] = {
      {"1.8.9", 32, 32, "com/mojang/netty/1.8.8/netty-1.8.8.jar"},
      {"1.12.2", 34, 34, "com/mojang/patchy/1.3.9/patchy-1.3.9.jar"},
      {"1.16.5", 42, 42, "com/mojang/patchy/1.3.9/patchy-1.3.9.jar"},
      {"1.20.1", 53, 65, "com/github/oshi/oshi-core/6.2.2/oshi-core-6.2.2.jar"},
      {"1.21.4", 71, 85, "com/fasterxml/jackson/core/jackson-annotations/2.13.4/jackson-annotations-2.13.4.jar"},
      {"26.2", 69, 89, "at/yawk/lz4/lz4-java/1.10.1/lz4-java-1.10.1.jar"},
      {"26.3-snapshot-9", 67, 85, "at/yawk/lz4/lz4-java/1.10.1/lz4-java-1.10.1.jar"},
  };
  const fs::path root = "/data/QuarnLauncher";
  // Passed explicitly in place of the default, which is the platform of this computer.
  const RulePlatform linux_x64{"linux", "x86_64"}, windows_x64{"windows", "x86_64"};
  for (const auto& e : expected) {
    auto meta = *parse_version_meta(read_fixture(kFixtures / "official-bytes" / (std::string(e.id) + ".json")));
    auto on_linux = build_classpath(meta, root, e.id, linux_x64);
    auto on_windows = build_classpath(meta, root, e.id, windows_x64);
    EXPECT_EQ(on_linux.size(), e.linux_entries) << e.id;
    EXPECT_EQ(on_windows.size(), e.windows_entries) << e.id;
    EXPECT_EQ(on_linux.front().path, root / "libraries" / e.first_linux_path) << e.id;
    // The client jar is last and has an empty key, since it does not come from a library name.
    EXPECT_EQ(on_linux.back().key, "") << e.id;
    EXPECT_EQ(on_linux.back().path, root / "versions" / e.id / (std::string(e.id) + ".jar"));
    // The key keeps the classifier of a library name, so a native jar for another system that
    // slipped past the rules would show up here by its key.
    for (const auto& entry : on_linux) {
      EXPECT_EQ(entry.key.find("natives-windows"), std::string::npos) << e.id << " " << entry.key;
      EXPECT_EQ(entry.key.find("natives-macos"), std::string::npos) << e.id << " " << entry.key;
    }
  }
  // This computer's own rules, joined with its separator.
  auto meta = *parse_version_meta(read_fixture(kFixtures / "1.21.4.json"));
  auto here = build_classpath(meta, root, "1.21.4");
  auto same = build_classpath(meta, root, "1.21.4", RulePlatform{platform::library_os_name, "x86_64"});
  ASSERT_EQ(here.size(), same.size());
  auto joined = join_classpath(here);
  std::string by_hand;
  // The separator goes in front of an entry unless the text is still empty, so there is none at
  // the start or the end: three paths get two separators.
  for (const auto& e : here) by_hand += (by_hand.empty() ? "" : platform::classpath_separator) + e.path.string();
  EXPECT_EQ(joined, by_hand);
}

// A small valid description to edit.
const std::string kMinimal =
    R"({"id":"1.0","mainClass":"M","downloads":{"client":{"url":"u","sha1":"s","size":1}},"libraries":[],)"
    R"("assetIndex":{"id":"a","url":"u","sha1":"s","size":1,"totalSize":2},"type":"release"})";

// kMinimal with `from` replaced by `to` (first occurrence).
std::string edit(std::string_view from, std::string_view to) {
  std::string s = kMinimal;
  auto at = s.find(from);
  // A pattern that matches nothing would otherwise leave the test without its edit. The failure
  // names the pattern, and replace then throws on the invalid position.
  EXPECT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
  return s;
}

// kMinimal with one library.
std::string with_library(std::string_view lib) {
  // The text goes between the brackets as it is, so a caller can pass several objects separated by
  // commas.
  return edit(R"("libraries":[])", "\"libraries\":[" + std::string(lib) + "]");
}

// Each text differs from a valid description in a small way, and the complete message is compared,
// including the path to the faulty value. A change of wording in the reader therefore has to be
// made here too.
TEST(VersionMeta, Refusals) {
  struct Case {
    std::string text;
    std::string error;  // the whole refusal text
  };
  // A number has to be written as an integer: 1e3 is refused although its value is whole.
  // 18446744073709551616 is one more than a u64 holds and is reported as a floating point number,
  // while 4294967296, one more than a u32 holds, is still named as an integer. A known field given
  // twice is refused even if the first value was null. The size edits reach the client download
  // because the asset index has no closing brace after its size.
  const Case cases[] = {
      {edit(R"("id":"1.0",)", ""), "missing field `id`"},
      // Neither `id` nor `type`: the first missing in field order is named.
      {R"({"mainClass":"M","downloads":{"client":{"url":"u","sha1":"s","size":1}},"libraries":[],)"
       R"("assetIndex":{"id":"a","url":"u","sha1":"s","size":1,"totalSize":2}})",
       "missing field `id`"},
      {edit(R"("mainClass")", R"("MainClass")"), "missing field `mainClass`"},
      {edit(R"(,"type":"release")", ""), "missing field `type`"},
      {edit(R"("libraries":[],)", ""), "missing field `libraries`"},
      {edit(R"("libraries":[])", R"("libraries":null)"), "invalid type: null, expected a sequence at libraries"},
      {edit(R"("id":"1.0")", R"("id":1)"), "invalid type: integer `1`, expected a string at id"},
      {edit(R"("id":"1.0")", R"("id":null)"), "invalid type: null, expected a string at id"},
      {edit(R"("id":"1.0")", R"("id":"1.0","id":"2.0")"), "duplicate field `id`"},
      {edit(R"("id":"1.0")", R"("assets":null,"id":"1.0","assets":"x")"), "duplicate field `assets`"},
      {edit(R"("size":1})", R"("size":-1})"), "invalid value: integer `-1`, expected u64 at downloads.client.size"},
      {edit(R"("size":1})", R"("size":1.5})"),
       "invalid type: floating point `1.5`, expected u64 at downloads.client.size"},
      {edit(R"("size":1})", R"("size":1e3})"),
       "invalid type: floating point `1000.0`, expected u64 at downloads.client.size"},
      {edit(R"("size":1})", R"("size":"123"})"), "invalid type: string \"123\", expected u64 at downloads.client.size"},
      {edit(R"("size":1})", R"("size":18446744073709551616})"),
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at downloads.client.size"},
      {edit(R"("type":"release")", R"("type":"release","arguments":{"game":null})"),
       "invalid type: null, expected a sequence at arguments.game"},
      {with_library(R"({"name":"a:b:1","downloads":{"artifact":{"path":"p","url":"u","sha1":"s"}}})"),
       "missing field `size` at libraries[0].downloads.artifact"},
      {with_library(R"({"downloads":{}})"), "missing field `name` at libraries[0]"},
      {with_library(R"({"name":"a:b:1","rules":[{"os":{"name":"osx"}}]})"),
       "missing field `action` at libraries[0].rules[0]"},
      {with_library(R"({"name":"a:b:1","natives":[]})"),
       "invalid type: sequence, expected a map at libraries[0].natives"},
      {with_library(R"({"name":"a:b:1","name":"a:b:2"})"), "duplicate field `name` at libraries[0]"},
      {"[]", "invalid type: sequence, expected struct VersionMeta"},
      {edit(R"("assetIndex":{"id":"a",)", R"("assetIndex":{"id":"a","id":"b",)"), "duplicate field `id` at assetIndex"},
      {edit(R"("type":"release")", R"("type":"release","javaVersion":{"component":"c","majorVersion":4294967296})"),
       "invalid value: integer `4294967296`, expected u32 at javaVersion.majorVersion"},
  };
  // The text is printed with each failure, because the cases have no names of their own.
  for (const auto& c : cases) {
    auto r = parse_version_meta(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  // Syntax: the JSON reader's own texts.
  for (std::string text : {std::string(""), std::string("  \n"), kMinimal + " x", "\xEF\xBB\xBF" + kMinimal,
                           kMinimal.substr(0, kMinimal.size() / 2)}) {
    // Nothing at all, blanks alone, text after the end, a byte order mark in front and a document
    // cut in half are all refused. The messages are not compared, as they are not this reader's
    // wording.
    EXPECT_FALSE(parse_version_meta(text)) << text;
  }
}

// Pairs each text with a check on the parsed result, mainly to keep three states apart: a field
// that is absent, one that is null and one that is present but empty.
TEST(VersionMeta, WhatIsAcceptedAndHowItIsHeld) {
  struct Case {
    std::string text;
    // The checks take the parsed result by reference and run after the parse has succeeded, so
    // they can read fields straight away.
    std::function<void(const VersionMeta&)> check;
  };
  const Case cases[] = {
      {" \t\r\n" + kMinimal + "\n ",
       [](const VersionMeta& m) {
         EXPECT_FALSE(m.arguments);
         EXPECT_FALSE(m.minecraft_arguments);
         EXPECT_FALSE(m.java_version);
         // With no javaVersion in the document, required_java falls back to this component and
         // major version, while the field itself stays empty.
         EXPECT_EQ(required_java(m).component, "java-runtime-delta");
         EXPECT_EQ(required_java(m).major_version, 21u);
         EXPECT_EQ(m.asset_index.total_size, 2u);
       }},
      {edit(R"("type":"release")", R"("type":"pending","minecraftArguments":"--a b")"),
       [](const VersionMeta& m) {
         // The type is kept as free text here, unlike in the manifest, where an unknown type
         // refuses the whole document.
         EXPECT_EQ(m.type, "pending");
         EXPECT_EQ(m.minecraft_arguments, "--a b");
         EXPECT_FALSE(m.arguments);
       }},
      {edit(R"("type":"release")", R"("type":"release","arguments":null)"),
       [](const VersionMeta& m) { EXPECT_FALSE(m.arguments); }},
      {edit(R"("type":"release")", R"("type":"release","arguments":{})"),
       [](const VersionMeta& m) {
         ASSERT_TRUE(m.arguments);
         EXPECT_TRUE(m.arguments->game.empty());
         EXPECT_TRUE(m.arguments->jvm.empty());
       }},
      {edit(R"("type":"release")",
            R"("type":"release","arguments":{"game":["a",{"rules":[],"value":"b"},5],"jvm":["-x"]})"),
       [](const VersionMeta& m) {
         // The elements are held as raw JSON without a check of their kind, so even the number 5
         // is kept in its place.
         ASSERT_EQ(m.arguments->game.size(), 3u);
         EXPECT_EQ(m.arguments->game[0], "a");
         EXPECT_EQ(m.arguments->game[1], (Json{{"rules", Json::array()}, {"value", "b"}}));
         EXPECT_EQ(m.arguments->game[2], 5);
         EXPECT_EQ(m.arguments->jvm.size(), 1u);
       }},
      {edit(R"("size":1})", R"("size":0})"), [](const VersionMeta& m) { EXPECT_EQ(m.downloads.client.size, 0u); }},
      {edit(R"("size":1})", R"("size":18446744073709551615})"),
       [](const VersionMeta& m) { EXPECT_EQ(m.downloads.client.size, 18446744073709551615ULL); }},
      {with_library(R"({"name":"a:b:1"},{"name":"c:d:1","downloads":{"classifiers":{"x":1}}},)"
                    R"({"name":"e:f:1","rules":null},{"name":"g:h:1","rules":[]})"),
       [](const VersionMeta& m) {
         ASSERT_EQ(m.libraries.size(), 4u);
         EXPECT_FALSE(m.libraries[0].downloads);
         ASSERT_TRUE(m.libraries[1].downloads);
         EXPECT_FALSE(m.libraries[1].downloads->artifact);
         EXPECT_EQ(*m.libraries[1].downloads->classifiers, (Json{{"x", 1}}));
         EXPECT_FALSE(m.libraries[0].rules);
         // Null rules read as no rules, while an empty list stays an empty list. The difference
         // matters later: library_rules_allow accepts a library without rules and refuses one
         // whose list is empty.
         EXPECT_FALSE(m.libraries[2].rules);
         ASSERT_TRUE(m.libraries[3].rules);
         EXPECT_TRUE(m.libraries[3].rules->empty());
       }},
      {with_library(
           R"({"name":"a:b:1","rules":[{"action":"allow"},{"action":"disallow","os":{},"features":{"x":true}},)"
           R"({"action":"allow","os":{"version":"^10\\."}}]})"),
       [](const VersionMeta& m) {
         const auto& rules = *m.libraries[0].rules;
         // The unknown features key in the second rule neither fails the parse nor drops the rule.
         ASSERT_EQ(rules.size(), 3u);
         EXPECT_FALSE(rules[0].os);
         // The empty os must not collapse into a missing one; it is held as present with all three
         // fields unset.
         ASSERT_TRUE(rules[1].os);
         EXPECT_FALSE(rules[1].os->name || rules[1].os->arch || rules[1].os->version);
         EXPECT_EQ(rules[2].os->version, "^10\\.");
       }},
      // A repeated key inside a free-form map: the later value wins. Repeated unknown keys, at
      // any level, change nothing.
      {with_library(R"({"name":"a:b:1","natives":{"linux":"first","linux":"second"},"extract":1,"extract":{"x":[1]}})")
           .replace(0, 1, R"({"extra":[1,{"a":2}],"extra":"again",)"),
       [](const VersionMeta& m) {
         // The opening brace of the text was replaced by a brace and two "extra" fields, so
         // unknown keys repeat at the top level as well as inside the library. That is accepted,
         // whereas a repeated known field such as id is refused.
         EXPECT_EQ(*m.libraries[0].natives, (Json{{"linux", "second"}}));
         EXPECT_EQ(m.id, "1.0");
       }},
  };
  for (const auto& c : cases) {
    auto r = parse_version_meta(c.text);
    ASSERT_TRUE(r) << c.text << "\n" << r.error();
    c.check(*r);
  }
}

// Depth has to be limited by the reader itself, because a recursive reader without a limit would
// use more stack with each bracket until the process crashed.
TEST(VersionMeta, NestingIsBoundedNotAStackOverflow) {
  // The outermost pair of brackets is the game list itself. At depth 100 the list therefore holds
  // one element, which contains the other 98 levels.
  auto nested = [](std::size_t depth) {
    return edit(R"("type":"release")",
                R"("type":"release","arguments":{"game":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
  };
  // Published descriptions nest a few levels; a document nested without end is refused whole.
  auto fine = parse_version_meta(nested(100));
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ(fine->arguments->game.size(), 1u);
  // The first depth would exhaust the stack if the reader went all the way down. The second is
  // modest and shows that the limit lies between 100 and 200 brackets.
  for (std::size_t depth : {1000000u, 200u}) {
    auto deep = parse_version_meta(nested(depth));
    ASSERT_FALSE(deep) << depth;
    // Just the start of the message is fixed; whatever follows it is left open.
    EXPECT_TRUE(deep.error().starts_with("recursion limit exceeded")) << deep.error();
  }
}

}  // namespace
}  // namespace quarn
