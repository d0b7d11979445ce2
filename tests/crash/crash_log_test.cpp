// The crash text analysis: one table of crash texts and the findings each must give, written
// as the JSON the page receives, then the real loader logs of tests/fixtures/crash.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash/crash_log.hpp"
#include "crash/loader_forms.hpp"
#include "handlers/crash.hpp"

namespace quarn {
namespace {

std::string findings(std::string_view text, const std::vector<ModFile>& mods) {
  Json list = Json::array();
  for (const auto& issue : analyze_crash_log(text, mods)) list.push_back(to_reply_json(issue));
  return to_compact(list);
}

// Jars that declare no mod id (or could not be read): only their names count.
std::vector<ModFile> named(const std::vector<std::string>& names) {
  std::vector<ModFile> mods;
  for (const auto& n : names) mods.push_back({n, {}});
  return mods;
}

std::string findings(std::string_view text, const std::vector<std::string>& names = {}) {
  return findings(text, named(names));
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
       "Mod 'Iris' (iris) 1.6.4 requires version 0.5.0, which is missing!",
       {},
       "[]"},
      {"missing wins over got",
       "Mod 'Iris' (iris) requires version 0.5.0 of mod 'Sodium' (sodium), got 0.4.10, which is missing!",
       {},
       "[" + kMissingSodium + "]"},
      {"no parenthesised id behind of mod",
       "Mod 'Iris' (iris) requires version 0.5.0 of mod 'Sodium', which is missing!",
       {},
       "[]"},
      {"a group with a dot is no id; the later group wins",
       "Mod (x) requires version 1 of mod (my.mod) (real_id), which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"real_id","required_version":"1","wanted_by":"x"}])"},
      {"of two groups the later wins",
       "A requires version 1 of mod (a) (b), which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"b","required_version":"1","wanted_by":null}])"},
      {"a parenthesis at character 201 is not seen",
       "A requires version 1 of mod " + repeat("x", 201) + "(sodium), which is missing!",
       {},
       "[]"},
      {"a parenthesis at character 200 is seen; characters, not bytes",
       "A requires version 1 of mod " + repeat("\xC3\xA4", 200) + "(sodium), which is missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"sodium","required_version":"1","wanted_by":null}])"},
      {"a display name with parentheses does not stand for the requiring mod",
       "Mod 'Sodium Extra (Fabric)' (sodium-extra) 0.5.7 requires version 0.5.0 of mod 'Sodium' (sodium), which is "
       "missing!",
       {},
       R"([{"kind":"missing_mod","mod_id":"sodium","required_version":"0.5.0","wanted_by":"sodium-extra"}])"},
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
      {"the game and Java are no mods: told in German with the version needed",
       "Mod 'X' (x) requires version 1.21 of 'Minecraft' (minecraft), but only the wrong version is present: 1.20!\n"
       "Mod 'X' (x) requires version 21 or later of java, which is missing!",
       {},
       R"([{"kind":"unknown","reason":"Minecraft ist zu alt: gebraucht wird 1.21, installiert ist 1.20."},)"
       R"({"kind":"unknown","reason":"'x' braucht Java 21 oder neuer, Java ist aber nicht installiert."}])"},
      {"the loaders are no mods to fetch either",
       "\tMod ID: 'neoforge', Requested by: 'x', Expected range: '[21.1.90,)', Actual version: '21.1.1'\n"
       "\tMod ID: 'fml', Requested by: 'x', Expected range: '[4,)', Actual version: '[MISSING]'\n"
       "Mod 'X' (x) requires version 0.9 of 'Quilt Loader' (quilt_loader), but only the wrong version is present: "
       "0.8!\n"
       "Mod 'X' (x) requires any version of fabric-loader, which is missing!\n"
       "\tMod ID: 'javafml', Requested by: 'x', Expected range: '[47,)', Actual version: '46.0.1'\n",
       {},
       R"([{"kind":"unknown","reason":"NeoForge ist zu alt: gebraucht wird 21.1.90 oder neuer, installiert ist 21.1.1."},)"
       R"({"kind":"unknown","reason":"\tMod ID: 'fml', Requested by: 'x', Expected range: '[4,)', Actual version: '[MISSING]'"},)"
       R"({"kind":"unknown","reason":"Quilt Loader ist zu alt: gebraucht wird 0.9, installiert ist 0.8."},)"
       R"({"kind":"unknown","reason":"'x' braucht Fabric Loader, Fabric Loader ist aber nicht installiert."},)"
       R"({"kind":"unknown","reason":"\tMod ID: 'javafml', Requested by: 'x', Expected range: '[47,)', Actual version: '46.0.1'"}])"},
      // Current Mixin names the mod of a failed mixin.
      {"mixin apply for mod: the named mod, not the config file's prefix",
       "Mixin apply for mod debugify failed debugify-common.mixins.json:KeyboardMixin from mod debugify -> x: boom",
       {"debugify-common-1.0.jar"},
       R"([{"kind":"crashing_mod","mod_id":"debugify","filename":"debugify-common-1.0.jar","reason":"Mixin von 'debugify' konnte nicht angewendet werden"}])"},
      {"mixin prepare for mod",
       "[main/ERROR]: Mixin prepare for mod jsblock failed preparing LiftMixin in jsblock.mixins.json: boom",
       {},
       R"([{"kind":"crashing_mod","mod_id":"jsblock","filename":null,"reason":"Mixin von 'jsblock' konnte nicht angewendet werden"}])"},
      {"an unknown mod falls back to the config file",
       "Mixin prepare for mod (unknown) failed preparing SalmonRendererAccessor in journeymap.mixins.json: boom",
       {},
       R"([{"kind":"crashing_mod","mod_id":"journeymap","filename":null,"reason":"Mixin von 'journeymap' konnte nicht angewendet werden"}])"},
      {"failed injection check from a named mod",
       "Critical injection failure: Callback method x()V in carpet-addons.mixins.json:AnvilMixin from mod "
       "carpet_addons failed "
       "injection check, (0/1) succeeded.",
       {},
       R"([{"kind":"crashing_mod","mod_id":"carpet_addons","filename":null,"reason":"Mixin von 'carpet_addons' konnte nicht angewendet werden"}])"},
      {"a failed injection check that names no mod is only an error line",
       "org.spongepowered.asm.mixin.injection.throwables.InjectionError: Critical injection failure: Callback method "
       "x()V in "
       "amecs.mixins.json:M failed injection check",
       {},
       R"([{"kind":"unknown","reason":"org.spongepowered.asm.mixin.injection.throwables.InjectionError: Critical injection failure: Callback method x()V in amecs.mixins.json:M failed injection check"}])"},
      // Java errors count like exceptions.
      {"an Error line of a Java throwable",
       "Description: Ticking block entity\n\njava.lang.StackOverflowError: Ticking block entity\n\tat a.B.c(B.java:1)\n"
       "Caused by: java.lang.IllegalStateException: later\n",
       {},
       R"([{"kind":"unknown","reason":"java.lang.StackOverflowError: Ticking block entity"}])"},
      {"an Error without a message ends its line",
       "[main/ERROR]: Error loading class: x\n\tat a.MyError.<init>(MyError.java:3)\n  java.lang.AssertionError  \n",
       {},
       R"([{"kind":"unknown","reason":"  java.lang.AssertionError  "}])"},
      {"no Java class, no finding", "[main/ERROR]: Error: the thing\nRenderError: x\n", {}, "[]"},
      {"a class file too new for the Java that runs it",
       "Exception in thread \"main\" java.lang.UnsupportedClassVersionError: net/minecraft/client/main/Main has been "
       "compiled by "
       "a more recent version of the Java Runtime (class file version 60.0), this version of the Java Runtime only "
       "recognizes "
       "class file versions up to 52.0\n",
       {},
       R"([{"kind":"unknown","reason":"Das Spiel braucht Java 16 (Klassendateiversion 60), gestartet wurde es mit Java 8."}])"},
      {"without the running version",
       "java.lang.UnsupportedClassVersionError: a/B (class file version 69.65535)\n",
       {},
       R"([{"kind":"unknown","reason":"Das Spiel braucht Java 25 (Klassendateiversion 69), gestartet wurde es mit einem älteren Java."}])"},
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
    std::vector<ModFile> mods;
    std::string expected;
  };
  const std::vector<ModFile> sodium_and_reeses = {{"reeses-sodium-options-1.7.jar", {"reeses-sodium-options"}},
                                                  {"sodium-fabric-0.6.0.jar", {"sodium"}}};
  // The mod expandability comes inside the jar of artifacts, which declares only its own id.
  const std::vector<ModFile> artifacts = {{"artifacts-fabric-9.5.15.jar", {"artifacts"}},
                                          {"expandability-common-config.jar", {"other"}}};
  const std::vector<Log> logs = {
      {"fabric-missing-api.log",
       {},
       R"([{"kind":"missing_mod","mod_id":"fabric","required_version":null,"wanted_by":"copperhopper"},)"
       R"({"kind":"unknown","reason":"Minecraft ist zu alt: gebraucht wird ab 1.20.5 bis 1.20.6, installiert ist 1.20.4."}])"},
      {"fabric-wrong-versions.log",
       {},
       R"([{"kind":"outdated_mod","mod_id":"fabric-api","required_version":"0.103.0+1.21.1","current_version":"0.102.0+1.21/0.101.2+1.21/0.100.7+1.21","wanted_by":"friendsandfoes"}])"},
      {"fabric-old-loader.log",
       {},
       R"([{"kind":"unknown","reason":"Fabric Loader ist zu alt: gebraucht wird 0.16.1 oder neuer, installiert ist 0.15.11."}])"},
      {"fabric-mixin-apply.log", named({"YetAnotherConfigLib-3.2.1+1.20.1-fabric.jar"}),
       R"([{"kind":"crashing_mod","mod_id":"yacl","filename":null,"reason":"Mixin von 'yacl' konnte nicht angewendet werden"}])"},
      {"quilt-missing.txt",
       {},
       R"([{"kind":"missing_mod","mod_id":"quilt_resource_loader","required_version":null,"wanted_by":null},)"
       R"({"kind":"missing_mod","mod_id":"quilt_lifecycle_events","required_version":null,"wanted_by":null}])"},
      // A dependency present above its range blames the mod that asks for it: zoobox pins an
      // older Forge, farmersrespite is built for 1.19.
      {"forge-dependencies.log",
       {},
       R"j([{"kind":"missing_mod","mod_id":"tfc","required_version":"[3.1.0,)","wanted_by":"chiselsandbits_tfc"},)j"
       R"({"kind":"outdated_mod","mod_id":"zoobox","required_version":null,"current_version":null,"wanted_by":null},)"
       R"({"kind":"outdated_mod","mod_id":"farmersrespite","required_version":null,"current_version":null,"wanted_by":null},)"
       R"j({"kind":"missing_mod","mod_id":"jei","required_version":"[15.2.0,)","wanted_by":"jeresources"}])j"},
      {"forge-mixin-apply.log", named({"Magnesium-1.8.0.jar", "periodictable.jar"}),
       R"([{"kind":"crashing_mod","mod_id":"magnesium","filename":"Magnesium-1.8.0.jar","reason":"Mixin von 'magnesium' konnte nicht angewendet werden"}])"},
      {"forge-mixin-caused-by.log", named({"BadOptimizations-2.2.1-forge-1.20.1.jar"}),
       R"([{"kind":"crashing_mod","mod_id":"badoptimizations","filename":"BadOptimizations-2.2.1-forge-1.20.1.jar","reason":"Mixin von 'badoptimizations' konnte nicht angewendet werden"}])"},
      {"neoforge-missing.log",
       {},
       R"j([{"kind":"missing_mod","mod_id":"atmosphere","required_version":"[1.0.7,)","wanted_by":"sliceanddice"}])j"},
      {"fabric-mixin-for-mod.log", sodium_and_reeses,
       R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"sodium-fabric-0.6.0.jar","reason":"Mixin von 'sodium' konnte nicht angewendet werden"}])"},
      {"fabric-mixin-common-config.log", artifacts,
       R"([{"kind":"crashing_mod","mod_id":"expandability","filename":null,"reason":"Mixin von 'expandability' konnte nicht angewendet werden"}])"},
      {"neoforge-mixin-for-mod.log",
       {},
       R"([{"kind":"crashing_mod","mod_id":"expandability","filename":null,"reason":"Mixin von 'expandability' konnte nicht angewendet werden"}])"},
      {"neoforge-injection-check.log", named({"forgematica-0.1.0-mc1.20.4.jar"}),
       R"([{"kind":"crashing_mod","mod_id":"forgematica","filename":"forgematica-0.1.0-mc1.20.4.jar","reason":"Mixin von 'forgematica' konnte nicht angewendet werden"}])"},
      {"fabric-newer-java.log",
       {},
       R"([{"kind":"unknown","reason":"Das Spiel braucht Java 21 (Klassendateiversion 65), gestartet wurde es mit Java 17."}])"},
      {"stack-overflow-block-entity.txt",
       {},
       R"([{"kind":"unknown","reason":"java.lang.StackOverflowError: Ticking block entity"}])"},
      // The loaders' own words: requirements on two lines, with and without colour codes.
      {"neoforge-old-loader.log",
       {},
       R"([{"kind":"unknown","reason":"NeoForge ist zu alt: gebraucht wird 21.1.187 oder neuer, installiert ist 21.1.170."}])"},
      {"neoforge-not-installed.log",
       {},
       R"([{"kind":"unknown","reason":"'solstice' braucht Forge 47 oder neuer, Forge ist aber nicht installiert."},)"
       R"({"kind":"missing_mod","mod_id":"connector","required_version":null,"wanted_by":"solstice"}])"},
      {"forge-colour-codes-missing.log",
       {},
       R"([{"kind":"missing_mod","mod_id":"supermartijn642configlib","required_version":"1.0.9","wanted_by":"chunkloaders"}])"},
      {"forge-colour-codes-old-loader.log",
       {},
       R"([{"kind":"unknown","reason":"Forge ist zu alt: gebraucht wird 28.1.61 oder neuer, installiert ist 28.1.45."}])"},
      // A section whose failure is a requirement is explained by the requirement alone.
      {"neoforge-requirement-report.txt",
       {},
       R"([{"kind":"missing_mod","mod_id":"galacticcore","required_version":"0.1.0","wanted_by":"galacticspace"}])"},
      {"neoforge-mod-loading-issue.txt",
       {{"core_galacticcore-0.1.0 (1).jar", {"galacticcore"}}},
       R"([{"kind":"crashing_mod","mod_id":"galacticcore","filename":"core_galacticcore-0.1.0 (1).jar","reason":"Der Mod-Loader meldet einen Ladefehler von 'galacticcore'"}])"},
      {"neoforge-failed-to-load.log", named({"Werewolves-1.21-2.0.3.2.jar"}),
       R"([{"kind":"crashing_mod","mod_id":"werewolves","filename":"Werewolves-1.21-2.0.3.2.jar","reason":"Der Mod-Loader meldet, dass 'werewolves' nicht geladen werden konnte"}])"},
      {"forge-duplicate-mods.log", named({"embeddium-0.3.31+mc1.20.1.jar", "rubidium-mc1.20.1-0.7.1.jar"}),
       R"([{"kind":"crashing_mod","mod_id":"rubidium","filename":"rubidium-mc1.20.1-0.7.1.jar","reason":"Doppelt installiert: rubidium-mc1.20.1-0.7.1.jar, embeddium-0.3.31+mc1.20.1.jar"}])"},
      {"fabric-entrypoint.txt",
       {},
       R"j([{"kind":"crashing_mod","mod_id":"mcdw","filename":null,"reason":"Start von 'mcdw' fehlgeschlagen (Einstiegspunkt 'main')"}])j"},
      {"fabric-mixin-prepare.log",
       {},
       R"([{"kind":"crashing_mod","mod_id":"kekospear","filename":null,"reason":"Mixin von 'kekospear' konnte nicht angewendet werden"}])"},
      {"quilt-valid-options.log", {}, "[]"},
      {"quilt-older-dependency.log",
       {},
       R"([{"kind":"missing_mod","mod_id":"quilted_fabric_api","required_version":">=2.0.0","wanted_by":"wthit"}])"},
      // The game or the loader in German with the version needed; the game above what a mod
      // asks for makes that mod the one to update.
      {"forge-old-loader.log",
       {},
       R"([{"kind":"unknown","reason":"Forge ist zu alt: gebraucht wird 47.1.0 oder neuer, installiert ist 47.0.45."}])"},
      {"fabric-game-too-old.log",
       {},
       R"([{"kind":"unknown","reason":"Minecraft ist zu alt: gebraucht wird neuer als 26.0, installiert ist 1.21.11."}])"},
      {"fabric-game-too-new.log",
       {},
       R"([{"kind":"outdated_mod","mod_id":"fabric-api","required_version":null,"current_version":"0.141.4+1.21.11","wanted_by":null}])"},
      // Fabric API's modules are nested in its jar, which declares only its own id: one finding,
      // for the module's real id.
      {"fabric-api-module-mixin.log",
       {{"fabric-api-0.100.0+1.21.jar", {"fabric-api"}}},
       R"([{"kind":"crashing_mod","mod_id":"fabric-screen-api-v1","filename":null,"reason":"Mixin von 'fabric-screen-api-v1' konnte nicht angewendet werden"}])"},
  };
  for (const auto& log : logs) EXPECT_EQ(findings(fixture(log.file), log.mods), log.expected) << log.file;
}

TEST(CrashLog, LoaderFormsAtTheirEdges) {
  const std::vector<ModFile> fabric_module = {{"fabric-api-0.100.jar", {"fabric-api", "fabric-rendering-v1"}}};
  const std::vector<ModFile> sodium_twice = {{"sodium-0.5.8.jar", {"sodium"}, false}, {"sodium-0.6.0.jar", {"sodium"}}};
  struct Row {
    const char* name;
    std::string text;
    std::vector<ModFile> mods;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"a present mod below its requirement is the one to update",
       "\t- Mod create requires flywheel 1.0.2 or above\n\t  Currently, flywheel is 1.0.0\n",
       {},
       R"([{"kind":"outdated_mod","mod_id":"flywheel","required_version":"1.0.2","current_version":"1.0.0","wanted_by":"create"}])"},
      {"a present mod of a requirement other than a minimum gives nothing of its own",
       "\t- Mod create requires flywheel 1.0.2 or above, and below 1.1\n\t  Currently, flywheel is 1.1.3\n",
       {},
       "[]"},
      {"the game too old",
       "\t- Mod x requires minecraft 1.21.4 or above\n\t  Currently, minecraft is 1.21.1\n",
       {},
       R"([{"kind":"unknown","reason":"Minecraft ist zu alt: gebraucht wird 1.21.4 oder neuer, installiert ist 1.21.1."}])"},
      {"a requirement whose next line speaks of another mod gives nothing",
       "\t- Mod x requires neoforge 21.1.90 or above\n\t  Currently, forge is 21.1.1\n",
       {},
       "[]"},
      {"Quilt: nothing valid and nothing present is missing, an invalid copy is outdated",
       "Dependency for {org.quiltmc.loader.impl.plugin.quilt.QuiltModOption 'mod_a' from <mods>/mod_a.jar} on mod_b "
       "versions [=1.0.0] (0 valid options, 0 invalid options)\n"
       "Dependency for {org.quiltmc.loader.impl.plugin.quilt.QuiltModOption 'mod_a' from <mods>/mod_a.jar} on mod_c "
       "versions [*] (0 valid options, 1 invalid options)\n"
       "Dependency for  at line 13 column 24 path $.quilt_loader.breaks[0][0].unless on part_3 versions [*] "
       "(0 valid options, 0 invalid options)\n",
       {},
       R"([{"kind":"missing_mod","mod_id":"mod_b","required_version":"=1.0.0","wanted_by":"mod_a"},)"
       R"({"kind":"outdated_mod","mod_id":"mod_c","required_version":null,"current_version":null,"wanted_by":"mod_a"}])"},
      {"Fabric names the entrypoint's class since 0.16",
       "java.lang.RuntimeException: Could not execute entrypoint stage 'client' due to errors, provided by 'jei' at "
       "'mezz.jei.fabric.JustEnoughItemsClient'!",
       {},
       R"j([{"kind":"crashing_mod","mod_id":"jei","filename":null,"reason":"Start von 'jei' fehlgeschlagen (Einstiegspunkt 'client')"}])j"},
      {"a loader prefix stands for the mod without it only when that mod is installed",
       "Mixin [fabric-rendering-v1.mixins.json:X] from phase [DEFAULT] in config [fabric-rendering-v1.mixins.json] "
       "FAILED during APPLY\nMixin [quilt-q.mixins.json:Y] from phase [DEFAULT] in config [quilt-q.mixins.json] "
       "FAILED during PREPARE",
       fabric_module,
       R"([{"kind":"crashing_mod","mod_id":"fabric-rendering-v1","filename":"fabric-api-0.100.jar","reason":"Mixin von 'fabric-rendering-v1' konnte nicht angewendet werden"},)"
       R"({"kind":"crashing_mod","mod_id":"quilt-q","filename":null,"reason":"Mixin von 'quilt-q' konnte nicht angewendet werden"}])"},
      {"a mod loading section of another failure names the mod; a section header without an id does not",
       "-- Mod loading issue --\nDetails:\n\tFailure message: File mods\\x.jar is broken\n"
       "-- Mod loading issue for: ae2 --\nDetails:\n\tFailure message: Applied Energistics 2 (ae2) encountered an "
       "error\n",
       {},
       R"([{"kind":"crashing_mod","mod_id":"ae2","filename":null,"reason":"Der Mod-Loader meldet einen Ladefehler von 'ae2'"}])"},
      {"of duplicates the switched-on copy is switched off; copies that are not installed give no file",
       "\tMod ID: 'sodium' from mod files: sodium-0.5.8.jar, sodium-0.6.0.jar\n"
       "\tMod ID: 'jei' from mod files: jei-a.jar, jei-b.jar\n",
       sodium_twice,
       R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"sodium-0.6.0.jar","reason":"Doppelt installiert: sodium-0.5.8.jar, sodium-0.6.0.jar"},)"
       R"({"kind":"crashing_mod","mod_id":"jei","filename":null,"reason":"Doppelt installiert: jei-a.jar, jei-b.jar"}])"},
      {"a Forge range keeps its brackets; a dependency below its range is the one to update",
       "\tMod ID: 'jei', Requested by: 'jeresources', Expected range: '[15.2.0,)', Actual version: '15.1.0'\n"
       "\tMod ID: 'forge', Requested by: 'x', Expected range: '[47.2,)', Actual version: '47.1.0'\n",
       {},
       R"j([{"kind":"outdated_mod","mod_id":"jei","required_version":"[15.2.0,)","current_version":"15.1.0","wanted_by":"jeresources"},)j"
       R"({"kind":"unknown","reason":"Forge ist zu alt: gebraucht wird 47.2 oder neuer, installiert ist 47.1.0."}])"},
  };
  for (const auto& row : rows) EXPECT_EQ(findings(row.text, row.mods), row.expected) << row.name;
}

// Requirements on the game, Java and the loaders, in the words Forge, NeoForge and Fabric print
// them (the Fabric lines are players' pastes).
TEST(CrashLog, TheGameJavaAndTheLoadersAreToldInGerman) {
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"Forge not installed for a mod",
       "\tMod ID: 'forge', Requested by: 'knights', Expected range: '[47.1,)', Actual version: '[MISSING]'",
       R"([{"kind":"unknown","reason":"'knights' braucht Forge 47.1 oder neuer, Forge ist aber nicht installiert."}])"},
      {"the game above a range that only the loader asks for",
       "\tMod ID: 'minecraft', Requested by: 'forge', Expected range: '[1.20.1,1.20.2)', Actual version: '1.20.4'",
       R"([{"kind":"unknown","reason":"Minecraft ist zu neu: gebraucht wird ab 1.20.1 bis unter 1.20.2, installiert ist 1.20.4."}])"},
      {"a union of ranges cannot be placed",
       "\tMod ID: 'forge', Requested by: 'x', Expected range: '[46,47),[48,)', Actual version: '47.2.0'",
       R"([{"kind":"unknown","reason":"Forge passt nicht zu 'x': gebraucht wird [46,47),[48,), installiert ist 47.2.0."}])"},
      {"Fabric: a game too old for one exact version",
       "\t - Mod 'X' (x) 2.0 requires version 26.2 of 'Minecraft' (minecraft), but only the wrong version is present: "
       "1.21.11!",
       R"([{"kind":"unknown","reason":"Minecraft ist zu alt: gebraucht wird 26.2, installiert ist 1.21.11."}])"},
      {"Fabric: a game newer than a mod's exact version makes that mod the one to update",
       "Mod 'Noisium' (noisium) 2.7.1+mc1.21.9 requires version 1.21.7 of 'Minecraft' (minecraft), but only the "
       "wrong version is present: 1.21.9!",
       R"([{"kind":"outdated_mod","mod_id":"noisium","required_version":null,"current_version":"2.7.1+mc1.21.9","wanted_by":null}])"},
      {"Fabric: the mod's id is the group right before its version, whatever its name holds",
       "Mod 'Sodium Extra (Fabric)' (sodium-extra) 0.5.7 requires version 1.21.7 of 'Minecraft' (minecraft), but "
       "only the wrong version is present: 1.21.9!",
       R"([{"kind":"outdated_mod","mod_id":"sodium-extra","required_version":null,"current_version":"0.5.7","wanted_by":null}])"},
      {"Fabric: either of two versions",
       "- Mod 'VulkanMod' (vulkanmod) 0.4.3 requires version 1.20.3 or version 1.20.4 of 'Minecraft' (minecraft), "
       "but only the wrong version is present: 1.20.6!",
       R"([{"kind":"unknown","reason":"Minecraft passt nicht zu 'vulkanmod': gebraucht wird 1.20.3 oder 1.20.4, installiert ist 1.20.6."}])"},
      {"Fabric: Java too old",
       "\t - Mod 'C2ME' (c2me-opts-natives-math) 0.3.6.0.0+1.21.11 requires version 22 or later of 'OpenJDK 64-Bit "
       "Server VM' (java), but only the wrong version is present: 21!",
       R"([{"kind":"unknown","reason":"Java ist zu alt: gebraucht wird 22 oder neuer, installiert ist 21."}])"},
      {"Fabric: a loader newer than the versions before a bound",
       "Mod 'Old' (old) 1.0 requires any version before 0.15 of mod 'Fabric Loader' (fabricloader), but only the "
       "wrong version is present: 0.16.9!",
       R"([{"kind":"outdated_mod","mod_id":"old","required_version":null,"current_version":"1.0","wanted_by":null}])"},
      {"Quilt's older solver line: nothing present is missing, an invalid copy is outdated",
       "Dependency for mod 'mod_a' on mod_b versions [>=1.0.0] (0 valid options, 0 invalid options)\n"
       "Dependency for mod 'mod_a' on mod_c versions [*] (0 valid options, 1 invalid options)\n"
       "Dependency for mod 'mod_a' on mod_d versions [*] (1 valid options, 0 invalid options)\n",
       R"([{"kind":"missing_mod","mod_id":"mod_b","required_version":">=1.0.0","wanted_by":"mod_a"},)"
       R"({"kind":"outdated_mod","mod_id":"mod_c","required_version":null,"current_version":null,"wanted_by":"mod_a"}])"},
  };
  for (const auto& row : rows) EXPECT_EQ(findings(row.text), row.expected) << row.name;
}

// Mixin's config of a Fabric API module carries the loader's name; the module is not the mod
// without it.
TEST(CrashLog, AFabricApiModuleIsOneFindingForItsOwnId) {
  const std::vector<ModFile> fabric_api = {{"fabric-api-0.100.0+1.21.jar", {"fabric-api"}},
                                           {"BadOptimizations-2.2.1.jar", {"badoptimizations"}}};
  struct Row {
    std::string line;
    std::string id;
  };
  for (const auto& row : std::vector<Row>{
           {"Mixin [fabric-screen-api-v1.mixins.json:ScreenMixin] from phase [DEFAULT] in config "
            "[fabric-screen-api-v1.mixins.json] FAILED during APPLY",
            "fabric-screen-api-v1"},
           {"Caused by: org.spongepowered.asm.mixin.throwables.MixinApplyError: Mixin "
            "[fabric-resource-loader-v0.mixins.json:ReloadableResourceManagerImplMixin from mod "
            "fabric_resource_loader_v0] from phase [DEFAULT] in config [fabric-resource-loader-v0.mixins.json] FAILED "
            "during APPLY",
            "fabric_resource_loader_v0"},
           {"Mixin apply failed forge-badoptimizations.mixins.json:M", "badoptimizations"}}) {
    auto found = analyze_crash_log(row.line, fabric_api);
    ASSERT_EQ(found.size(), 1u) << row.line;
    EXPECT_EQ(std::get<CrashingModIssue>(found[0]).mod_id, row.id);
  }
}

TEST(CrashLog, AClassTooNewIsBlamedOnTheModBuiltForThatJava) {
  const std::string own_class =
      "java.lang.UnsupportedClassVersionError: dev/example/Mod has been compiled by a more recent version of the "
      "Java Runtime (class file version 69.0), this version of the Java Runtime only recognizes class file versions "
      "up to 65.0\n";
  const std::string game_class =
      "Caused by: java.lang.UnsupportedClassVersionError: net/minecraft/class_2540 has been compiled by a more recent "
      "version of the Java Runtime (class file version 65.0), this version of the Java Runtime only recognizes class "
      "file versions up to 61.0\n";
  EXPECT_EQ(classes_too_new(own_class + own_class +
                            "java.lang.UnsupportedClassVersionError: a.b.C (class file "
                            "version 52.0), only recognizes class file versions up to 52.0\n"),
            (std::vector<TooNewClass>{{"dev/example/Mod", 69, 65}, {"a/b/C", 52, std::nullopt}}));

  auto mod = [](std::string file, std::vector<std::string> ids, unsigned version, std::vector<std::string> classes = {},
                bool enabled = true) {
    return ModFile{std::move(file), std::move(ids), enabled, std::move(classes), version};
  };
  struct Row {
    const char* name;
    std::string text;
    std::vector<ModFile> mods;
    std::string expected;
  };
  const std::string game_needs_21 =
      R"([{"kind":"unknown","reason":"Das Spiel braucht Java 21 (Klassendateiversion 65), gestartet wurde es mit Java 17."}])";
  const std::vector<Row> rows = {
      {"the jar that holds the class, not another one built for the same Java",
       own_class,
       {mod("other.jar", {"other"}, 69), mod("example-1.0.jar", {"example"}, 69, {"dev/example/Mod"})},
       R"([{"kind":"crashing_mod","mod_id":"example","filename":"example-1.0.jar","reason":"'example' ist für Java 25 gebaut (Klassendateiversion 69), gestartet wurde das Spiel mit Java 21."}])"},
      {"a switched-off copy is not what the game loaded",
       own_class,
       {mod("example-old.jar", {"example"}, 69, {"dev/example/Mod"}, false)},
       R"([{"kind":"unknown","reason":"Das Spiel braucht Java 25 (Klassendateiversion 69), gestartet wurde es mit Java 21."}])"},
      {"a game class made new by a mod's mixin: the mods the running Java cannot read",
       game_class,
       {mod("sodium.jar", {"sodium"}, 61), mod("PacketFixer-fabric.jar", {}, 65), mod("newest.jar", {"newest"}, 66)},
       R"([{"kind":"crashing_mod","mod_id":"PacketFixer-fabric","filename":"PacketFixer-fabric.jar","reason":"'PacketFixer-fabric' ist für Java 21 gebaut (Klassendateiversion 65), gestartet wurde das Spiel mit Java 17."},)"
       R"({"kind":"crashing_mod","mod_id":"newest","filename":"newest.jar","reason":"'newest' ist für Java 22 gebaut (Klassendateiversion 66), gestartet wurde das Spiel mit Java 17."}])"},
      {"no mod built for a newer Java: the game needs it",
       game_class,
       {mod("sodium.jar", {"sodium"}, 61)},
       game_needs_21},
      {"jars not read for classes: the game needs it", game_class, named({"PacketFixer-fabric.jar"}), game_needs_21},
  };
  for (const auto& row : rows) EXPECT_EQ(findings(row.text, row.mods), row.expected) << row.name;
}

TEST(CrashLog, AVersionAboveARange) {
  struct Row {
    const char* version;
    const char* range;
    bool above;
  };
  for (auto row : std::vector<Row>{{"1.20.1-1.2.3", "[1.19,1.20)", true},
                                   {"1.20", "[1.19,1.20)", true},
                                   {"1.20-pre1", "[1.19,1.20)", false},
                                   {"1.19.4", "[1.19,1.20)", false},
                                   {"47.2.20", "[47.2.6,47.2.6]", true},
                                   {"47.2.6", "[47.2.6,47.2.6]", false},
                                   {"2.0", "[1.0]", true},
                                   {"99", "[1.0,)", false},
                                   {"99", "1.0", false},
                                   {"3.0", "[1.0,2.0),[2.5,)", false},
                                   {"[MISSING]", "[1.0,2.0)", false},
                                   {"2.1", "[1.0,2.0-beta)", false}})
    EXPECT_EQ(crash::above_range(row.version, row.range), row.above) << row.version << " " << row.range;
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
  auto files = named({"other.jar", "\xC3\x84RGER-Mod.jar"});
  EXPECT_EQ(find_mod_file("\xC3\xA4rger", files), std::optional<std::string>("\xC3\x84RGER-Mod.jar"));
  EXPECT_EQ(find_mod_file("absent", files), std::nullopt);
}

TEST(CrashLog, TheJarIsTheOneThatDeclaresTheId) {
  using Found = std::optional<std::string>;
  const std::vector<ModFile> mods = {{"reeses-sodium-options-1.7.jar", {"reeses-sodium-options"}},
                                     {"lib-sodium-compat.jar", {}},
                                     {"Sodium-Fabric-0.6.0.jar", {"Sodium"}},
                                     {"two-in-one.jar", {"first", "second"}}};
  EXPECT_EQ(find_mod_file("sodium", mods), Found("Sodium-Fabric-0.6.0.jar"));  // declared, case ignored
  EXPECT_EQ(find_mod_file("second", mods), Found("two-in-one.jar"));
  // Without a jar that declares it, only a jar that declares nothing is taken by its name.
  EXPECT_EQ(find_mod_file("compat", mods), Found("lib-sodium-compat.jar"));
  EXPECT_EQ(find_mod_file("options", mods), std::nullopt);
  // The crash report's mod table uses the same rule.
  EXPECT_EQ(
      findings("-- Mods --\n| (*) sodium | Sodium |\n", mods),
      R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"Sodium-Fabric-0.6.0.jar","reason":"Im Crash-Report als Verursacher markiert"}])");
}

// The outdated-mod fix leaves the old copy switched off beside the new one, and the listing may
// put it first: the game loaded the switched-on jar, so that is the one to name.
TEST(CrashLog, TheJarIsTheSwitchedOnOne) {
  using Found = std::optional<std::string>;
  const std::vector<ModFile> declared = {{"sodium-0.5.8.jar", {"sodium"}, false}, {"sodium-0.6.0.jar", {"sodium"}}};
  EXPECT_EQ(find_mod_file("sodium", declared), Found("sodium-0.6.0.jar"));
  std::vector<ModFile> by_name = named({"sodium-old.jar", "sodium-new.jar"});
  by_name[0].enabled = false;
  EXPECT_EQ(find_mod_file("sodium", by_name), Found("sodium-new.jar"));
  // A switched-on jar known by its name comes before a switched-off one that declares the id;
  // with only switched-off copies, the first of them is named.
  EXPECT_EQ(find_mod_file("sodium", std::vector<ModFile>{{"sodium-0.5.8.jar", {"sodium"}, false}, {"Sodium.jar", {}}}),
            Found("Sodium.jar"));
  EXPECT_EQ(find_mod_file("sodium", std::vector<ModFile>{{"a.jar", {"sodium"}, false}, {"b.jar", {"sodium"}, false}}),
            Found("a.jar"));
  EXPECT_EQ(
      findings("Mixin apply failed sodium.mixins.json:X", declared),
      R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"sodium-0.6.0.jar","reason":"Mixin von 'sodium' konnte nicht angewendet werden"}])");
}

}  // namespace
}  // namespace quarn
