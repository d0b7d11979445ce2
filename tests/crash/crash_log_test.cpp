// The crash text analysis: one table of crash texts and the findings each must give, written
// as the JSON the page receives, then the real loader logs of tests/fixtures/crash.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash/crash_log.hpp"
#include "handlers/crash.hpp"

namespace quarn {
namespace {

std::string findings(std::string_view text, std::vector<std::string> mods = {}) {
  Json list = Json::array();
  for (const auto& issue : analyze_crash_log(text, mods)) list.push_back(to_reply_json(issue));
  return to_compact(list);
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kIris = "Mod 'Iris' (iris) 1.6.4 requires version 0.5.0 of mod 'Sodium' (sodium), which is missing!";
const std::string kIrisGot = "Mod 'Iris' (iris) 1.6.4 requires version 0.5.0 of mod 'Sodium' (sodium), got 0.4.10!";
const std::string kMissingSodium =
    R"({"kind":"missing_mod","mod_id":"sodium","required_version":"0.5.0","wanted_by":"iris"})";

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> mods;
  std::string expected;  // compact JSON array
};

std::string mods_table_cut_at_limit() {
  // "-- Mods --\n" is 11 characters; the row that crosses the 8,000th character is cut inside
  // its id and still read, the row after it is not.
  std::string head = "-- Mods --\n";
  std::string filler = repeat("| plain | row |\n", (8000 - head.size() - 20) / 16);
  std::string text = head + filler;
  std::size_t room = 8000 - text.size();  // characters left before the limit
  std::string row = "| (*) " + std::string("cutmod") + repeat("z", 40) + " |\n";
  std::size_t keep = room;  // the row is cut after `keep` characters
  EXPECT_GT(keep, 12u);
  EXPECT_LT(keep, row.size());
  return text + row + "| (*) beyond | x |\n";
}

std::string cut_id_for(const std::string& text) {
  auto at = text.find("| (*) cutmod");
  std::size_t room = 8000 - at;
  return text.substr(at + 6, room - 6);
}

TEST(CrashLog, TableOfExamples) {
  const std::string cut_table = mods_table_cut_at_limit();
  const std::vector<Case> cases = {
      {"empty text", "", {}, "[]"},
      {"no trigger", "[12:00:00] [main/INFO]: Loading 42 mods\nStopping!\n", {}, "[]"},
      {"out of memory inside a stack line comes first",
       "\tat java.lang.OutOfMemoryError: Java heap space\n" + kIris + "\n",
       {},
       R"([{"kind":"out_of_memory","current_max_mb":null},)" + kMissingSodium + "]"},
      {"missing mod", kIris, {}, "[" + kMissingSodium + "]"},
      {"outdated mod with got",
       kIrisGot,
       {},
       R"([{"kind":"outdated_mod","mod_id":"sodium","required_version":"0.5.0","current_version":"0.4.10","wanted_by":"iris"}])"},
      {"requires version without of mod gives nothing",
       "Mod 'Iris' (iris) 1.6.4 requires version 0.5.0, which is missing!", {}, "[]"},
      {"missing wins over got",
       "Mod 'Iris' (iris) requires version 0.5.0 of mod 'Sodium' (sodium), got 0.4.10, which is missing!",
       {},
       "[" + kMissingSodium + "]"},
      {"no parenthesised id behind of mod",
       "Mod 'Iris' (iris) requires version 0.5.0 of mod 'Sodium', which is missing!", {}, "[]"},
      {"a group with a dot is no id; the later group wins",
       "Mod (x) requires version 1 of mod (my.mod) (real_id), which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"real_id","required_version":"1","wanted_by":"x"}])"},
      {"of two groups the later wins",
       "A requires version 1 of mod (a) (b), which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"b","required_version":"1","wanted_by":null}])"},
      {"a parenthesis at character 201 is not seen",
       "A requires version 1 of mod " + repeat("x", 201) + "(sodium), which is missing!", {}, "[]"},
      {"a parenthesis at character 200 is seen; characters, not bytes",
       "A requires version 1 of mod " + repeat("\xC3\xA4", 200) + "(sodium), which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"sodium","required_version":"1","wanted_by":null}])"},
      {"required version keeps plus and minus",
       "Mod 'I' (iris) requires version >=1.2.0-beta+3, of mod 'S' (sodium), which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"sodium","required_version":"1.2.0-beta+3","wanted_by":"iris"}])"},
      {"failed mixin names its mod and finds the jar",
       "Mixin apply failed sodium.mixins.json:SomeMixin",
       {"lithium.jar", "sodium-fabric-0.5.jar"},
       R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"sodium-fabric-0.5.jar","reason":"Mixin von 'sodium' konnte nicht angewendet werden"}])"},
      {"the jar match ignores case",
       "Mixin apply failed sodium.mixins.json:SomeMixin",
       {"Sodium.jar"},
       R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"Sodium.jar","reason":"Mixin von 'sodium' konnte nicht angewendet werden"}])"},
      {"bracket form when the mixin file gives no name",
       "[modid] Mixin prepare failed for config:.mixins.json",
       {},
       R"([{"kind":"crashing_mod","mod_id":"modid","filename":null,"reason":"Mixin von 'modid' konnte nicht angewendet werden"}])"},
      {"no bracket, no name", "Mixin prepare failed for config:.mixins.json", {}, "[]"},
      {"mod table row marked as cause; Mod and ID rows skipped",
       "-- Mods --\n| (*) Mod | Name |\n| (*) ID | x |\n| (*) lithium | Lithium | 0.11.2 |\n",
       {"lithium-fabric.jar"},
       R"([{"kind":"crashing_mod","mod_id":"lithium","filename":"lithium-fabric.jar","reason":"Im Crash-Report als Verursacher markiert"}])"},
      {"mixin and mod table name the same mod: once, with the mixin reason",
       "Mixin apply failed lithium.mixins.json:X\n-- Mods --\n| (*) lithium | Lithium |\n",
       {},
       R"([{"kind":"crashing_mod","mod_id":"lithium","filename":null,"reason":"Mixin von 'lithium' konnte nicht angewendet werden"}])"},
      {"the same missing mod twice keeps the first; missing and outdated both stay",
       kIris + "\nMod 'Other' (other) requires version 9 of mod 'Sodium' (sodium), which is missing!\n" + kIrisGot,
       {},
       "[" + kMissingSodium +
           R"(,{"kind":"outdated_mod","mod_id":"sodium","required_version":"0.5.0","current_version":"0.4.10","wanted_by":"iris"}])"},
      {"only stack frames and a Caused by line",
       "\tat a.b.C.d(C.java:1)\nCaused by: java.lang.IllegalStateException: boom  \r\n\tat e.f.G.h(G.java:2)\n",
       {},
       R"([{"kind":"unknown","reason":"Caused by: java.lang.IllegalStateException: boom  "}])"},
      {"the mod table is read to 8,000 characters; the cut row still counts",
       cut_table,
       {},
       R"([{"kind":"crashing_mod","mod_id":")" + cut_id_for(cut_table) +
           R"(","filename":null,"reason":"Im Crash-Report als Verursacher markiert"}])"},
      // Forms of current loaders.
      {"bare id behind of mod",
       "Mod 'X' (x) 1.0 requires version 2.0 or later of mod examplelib, which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"examplelib","required_version":"2.0","wanted_by":"x"}])"},
      {"of without mod, named and parenthesised",
       "Mod 'X' (x) 1.0 requires version 2.0 or later of 'Example Lib' (examplelib), which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"examplelib","required_version":"2.0","wanted_by":"x"}])"},
      {"any version of a bare id",
       "Mod 'X' (x) 1.0 requires any version of examplelib, which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"examplelib","required_version":null,"wanted_by":"x"}])"},
      {"only the wrong version is present",
       "Mod 'X' (x) 1.0 requires version 2.0 or later of mod 'Example Lib' (examplelib), but only the wrong "
       "version is present: 1.4.2!",
       {},
       R"([{"kind":"outdated_mod","mod_id":"examplelib","required_version":"2.0","current_version":"1.4.2","wanted_by":"x"}])"},
      {"a bare id must end the word", "A requires version 1 of mod my.mod, which is missing!", {}, "[]"},
      {"the game and Java are no mods",
       "Mod 'X' (x) requires version 1.21 of 'Minecraft' (minecraft), but only the wrong version is present: 1.20!\n"
       "Mod 'X' (x) requires version 21 or later of java, which is missing!",
       {},
       R"([{"kind":"unknown","reason":"Mod 'X' (x) requires version 1.21 of 'Minecraft' (minecraft), but only the wrong version is present: 1.20!"},)"
       R"({"kind":"unknown","reason":"Mod 'X' (x) requires version 21 or later of java, which is missing!"}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(findings(c.text, c.mods), c.expected) << c.name;
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/crash/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CrashLog, RealLoaderLogs) {
  struct Log {
    const char* file;
    std::vector<std::string> mods;
    std::string expected;
  };
  const std::vector<Log> logs = {
      {"fabric-missing-api.log",
       {},
       R"([{"kind":"missing_mod","mod_id":"fabric","required_version":null,"wanted_by":"copperhopper"},)"
       R"({"kind":"unknown","reason":"\t - Mod 'Dispenser Configurator' (dispenser_configurator) 1.2.15 requires any version between 1.20.5 (inclusive) and 1.20.6 (inclusive) of 'Minecraft' (minecraft), but only the wrong version is present: 1.20.4!"}])"},
      {"fabric-wrong-versions.log",
       {},
       R"([{"kind":"outdated_mod","mod_id":"fabric-api","required_version":"0.103.0+1.21.1","current_version":"0.102.0+1.21/0.101.2+1.21/0.100.7+1.21","wanted_by":"friendsandfoes"}])"},
      {"fabric-old-loader.log",
       {},
       R"([{"kind":"outdated_mod","mod_id":"fabricloader","required_version":"0.16.1","current_version":"0.15.11","wanted_by":"fusion"}])"},
      {"fabric-mixin-apply.log",
       {"YetAnotherConfigLib-3.2.1+1.20.1-fabric.jar"},
       R"([{"kind":"crashing_mod","mod_id":"yacl","filename":null,"reason":"Mixin von 'yacl' konnte nicht angewendet werden"}])"},
      {"quilt-missing.txt",
       {},
       R"([{"kind":"missing_mod","mod_id":"quilt_resource_loader","required_version":null,"wanted_by":null},)"
       R"({"kind":"missing_mod","mod_id":"quilt_lifecycle_events","required_version":null,"wanted_by":null}])"},
      {"forge-dependencies.log",
       {},
       R"([{"kind":"missing_mod","mod_id":"tfc","required_version":"3.1.0","wanted_by":"chiselsandbits_tfc"},)"
       R"({"kind":"outdated_mod","mod_id":"forge","required_version":"47.2.6,47.2.6","current_version":"47.2.20","wanted_by":"zoobox"},)"
       R"({"kind":"outdated_mod","mod_id":"farmersdelight","required_version":"1.19,1.20","current_version":"1.20.1-1.2.3","wanted_by":"farmersrespite"},)"
       R"({"kind":"unknown","reason":"\tMod ID: 'minecraft', Requested by: 'farmersrespite', Expected range: '[1.19,1.20)', Actual version: '1.20.1'"},)"
       R"({"kind":"missing_mod","mod_id":"jei","required_version":"15.2.0","wanted_by":"jeresources"}])"},
      {"forge-mixin-apply.log",
       {"Magnesium-1.8.0.jar", "periodictable.jar"},
       R"([{"kind":"crashing_mod","mod_id":"magnesium","filename":"Magnesium-1.8.0.jar","reason":"Mixin von 'magnesium' konnte nicht angewendet werden"}])"},
      {"forge-mixin-caused-by.log",
       {},
       R"([{"kind":"unknown","reason":"Caused by: org.spongepowered.asm.mixin.throwables.MixinApplyError: Mixin [forge-badoptimizations.mixins.json:entitydata.MixinLivingEntity] from phase [DEFAULT] in config [forge-badoptimizations.mixins.json] FAILED during APPLY"}])"},
      {"neoforge-missing.log",
       {},
       R"([{"kind":"missing_mod","mod_id":"atmosphere","required_version":"1.0.7","wanted_by":"sliceanddice"}])"},
  };
  for (const auto& log : logs) EXPECT_EQ(findings(fixture(log.file), log.mods), log.expected) << log.file;
}

TEST(CrashLog, HelpersCountCharacters) {
  EXPECT_EQ(keep_last_chars("abc", 5), "abc");
  EXPECT_EQ(keep_last_chars("abcdef", 2), "ef");
  EXPECT_EQ(keep_last_chars("x\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", 3), "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(keep_last_chars("abc", 0), "");
  EXPECT_EQ(leading_mod_id("fabric-api_2.x"), "fabric-api_2");
  EXPECT_EQ(trailing_mod_id("Mixin apply failed my-mod"), "my-mod");
  EXPECT_EQ(paren_mod_id("(a) (unclosed"), std::optional<std::string>("a"));
  EXPECT_EQ(paren_mod_id("()"), std::nullopt);
  // The full lower-case mapping, not only ASCII.
  std::vector<std::string> files = {"other.jar", "\xC3\x84RGER-Mod.jar"};
  EXPECT_EQ(find_mod_file("\xC3\xA4rger", files), std::optional<std::string>("\xC3\x84RGER-Mod.jar"));
  EXPECT_EQ(find_mod_file("absent", files), std::nullopt);
}

}  // namespace
}  // namespace quarn
