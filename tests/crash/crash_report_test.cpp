// What the crash analysis reads from an instance folder (the log's and the newest report's
// ends, counted in characters), and the memory fix.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "core/paths.hpp"
#include "handlers/crash.hpp"
#include "crash/crash_report.hpp"
#include "crash/text.hpp"
#include "support/mod_jar.hpp"
#include "support/temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string kinds(const CrashAnalysis& a) {
  std::string out;
  for (const auto& issue : a.issues) out += to_reply_json(issue)["kind"].get<std::string>() + ";";
  return out;
}

std::string issues_json(const CrashAnalysis& a) { return to_compact(to_reply_json(a)["issues"]); }

std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class CrashReport : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path instance = dir / "instance";
  fs::path log = instance / "logs" / "latest.log";
  fs::path reports = instance / "crash-reports";

  CrashAnalysis analyze(std::vector<ModEntry> mods = {}) { return analyze_instance_crash(instance, mods); }
};

TEST_F(CrashReport, NothingLeftBehindGivesAnEmptyAnalysis) {
  auto a = analyze();
  EXPECT_EQ(to_compact(to_reply_json(a)), R"({"log_path":null,"crash_path":null,"raw_excerpt":"","issues":[]})");
}

TEST_F(CrashReport, ALogAloneIsFollowedByOneLineFeed) {
  write(log, "0123456789");
  auto a = analyze();
  EXPECT_EQ(a.raw_excerpt, "0123456789\n");
  EXPECT_EQ(a.log_path, path_to_utf8(log));
  EXPECT_EQ(a.crash_path, std::nullopt);
}

TEST_F(CrashReport, AReportAloneHasNoLineFeedAround) {
  write(reports / "crash-2024-01-01_10.00.00-client.txt", "java.lang.OutOfMemoryError: Java heap space");
  auto a = analyze();
  EXPECT_EQ(a.raw_excerpt, "java.lang.OutOfMemoryError: Java heap space");
  EXPECT_EQ(a.log_path, std::nullopt);
  EXPECT_EQ(a.crash_path, path_to_utf8(reports / "crash-2024-01-01_10.00.00-client.txt"));
  EXPECT_EQ(to_compact(to_reply_json(a.issues.at(0))), R"({"kind":"out_of_memory","current_max_mb":null})");
}

TEST_F(CrashReport, A50000CharacterLogIsReadFromItsLast32000) {
  // A signal in the first 18,000 characters is out of reach, one near the end is found.
  std::string head = "java.lang.OutOfMemoryError\n";
  std::string tail = "Caused by: java.lang.IllegalStateException: late\n";
  std::string text = head + repeat("a", 50000 - head.size() - tail.size()) + tail;
  write(log, text);
  auto a = analyze();
  EXPECT_EQ(kinds(a), "unknown;");
  EXPECT_EQ(a.raw_excerpt, text.substr(text.size() - 3999) + "\n");

  // With a report the excerpt ends with the report's end.
  write(reports / "r.txt", "report end");
  a = analyze();
  EXPECT_TRUE(a.raw_excerpt.ends_with("late\n\nreport end"));
  EXPECT_EQ(chars(a.raw_excerpt), 4000u);
}

TEST_F(CrashReport, LimitsCountCharactersNotBytes) {
  // Three-byte characters after a one-byte head: the 32,000-character window starts inside a
  // character when counted from the end in bytes.
  write(log, "x" + repeat("\xE2\x82\xAC", 40000));
  auto a = analyze();
  EXPECT_EQ(a.raw_excerpt, repeat("\xE2\x82\xAC", 3999) + "\n");
  EXPECT_EQ(a.raw_excerpt.size(), 3999u * 3 + 1);
  auto tail = read_text_tail(log, kLogTailChars);
  ASSERT_TRUE(tail);
  EXPECT_EQ(*tail, repeat("\xE2\x82\xAC", 32000));
}

TEST_F(CrashReport, A10MegabyteLogGivesTheSameTailAsReadingItWhole) {
  std::string text;
  for (int i = 0; text.size() < 10'000'000; ++i)
    text += "[12:00:00] [Render thread/INFO]: line " + std::to_string(i) + " \xC3\xA4\n";
  text += "Caused by: java.lang.RuntimeException: at the very end\n";
  write(log, text);
  auto tail = read_text_tail(log, kLogTailChars);
  ASSERT_TRUE(tail);
  EXPECT_EQ(*tail, keep_last_chars(text, kLogTailChars));
  EXPECT_EQ(kinds(analyze()), "unknown;");
}

// Java 17 and older write the system's code page: on a German Windows a user folder "Jörg" is
// the single byte 0xF6. A log that is not UTF-8 is read as Windows-1252.
TEST_F(CrashReport, ALogThatIsNotUtf8IsReadAsWindows1252) {
  write(
      log,
      "[main/INFO]: Java home C:\\Users\\J\xF6rg M\xFCller\\.jdks \x80\x9D\nCaused by: java.lang.Exception: J\xF6rg\n");
  auto a = analyze();
  EXPECT_EQ(a.raw_excerpt,
            "[main/INFO]: Java home C:\\Users\\J\u00f6rg M\u00fcller\\.jdks \u20ac\u009d\nCaused by: "
            "java.lang.Exception: J\u00f6rg\n\n");
  EXPECT_EQ(to_compact(to_reply_json(a.issues.at(0))),
            "{\"kind\":\"unknown\",\"reason\":\"Caused by: java.lang.Exception: J\u00f6rg\"}");
  EXPECT_EQ(a.log_path, path_to_utf8(log));

  // The duplicate's file names are the installed ones, so its fix is offered.
  write(log,
        "[main/ERROR] [net.minecraftforge.fml.loading.UniqueModListBuilder/LOADING]: Found duplicate mods:\n"
        "\tMod ID: 'sodium' from mod files: sodium-f\xFCr-J\xF6rg.jar, sodium-0.6.0.jar\n");
  EXPECT_EQ(
      issues_json(analyze({{.filename = "sodium-f\u00fcr-J\u00f6rg.jar"}, {.filename = "sodium-0.6.0.jar"}})),
      R"([{"kind":"crashing_mod","mod_id":"sodium","filename":"sodium-für-Jörg.jar","reason":"Doppelt installiert: sodium-für-Jörg.jar, sodium-0.6.0.jar"}])");

  // From the ends of a long log the same text as decoding it whole; a byte that is not UTF-8 in
  // either end decides for both.
  std::string text = repeat("J\xC3\xB6rg \xE2\x82\xAC ", 20000) + repeat("J\xF6rg ", 20000) + "end";
  write(log, text);
  auto tail = read_text_tail(log, kLogTailChars);
  ASSERT_TRUE(tail);
  EXPECT_EQ(*tail, keep_last_chars(crash::decode_log_text(text), kLogTailChars));
  EXPECT_TRUE(tail->ends_with("J\u00f6rg end"));
  auto ends = read_text_ends(log, 4, kLogTailChars);
  ASSERT_TRUE(ends);
  EXPECT_TRUE(ends->starts_with("J\u00c3\u00b6r\n")) << ends->substr(0, 12);

  // UTF-8 cut inside its last character (the game is still writing) stays UTF-8.
  write(log, "J\xC3\xB6rg \xE2\x82");
  EXPECT_EQ(read_text_tail(log, kLogTailChars), "J\u00f6rg \uFFFD");
  EXPECT_EQ(crash::decode_log_text("J\xC3\xB6rg \xE2\x82"), "J\u00f6rg \uFFFD");
}

std::string utf16(std::u16string_view text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  }
  return out;
}

TEST_F(CrashReport, UnicodeWithAByteOrderMarkIsRead) {
  for (bool big_endian : {false, true}) {
    write(reports / "r.txt",
          utf16(u"Description: x\r\njava.lang.OutOfMemoryError: J\u00f6rg \U0001F600\r\n", big_endian));
    auto a = analyze();
    EXPECT_EQ(a.raw_excerpt, "Description: x\r\njava.lang.OutOfMemoryError: J\u00f6rg \U0001F600\r\n") << big_endian;
    EXPECT_EQ(kinds(a), "out_of_memory;");
  }
  // UTF-8 loses its mark.
  write(reports / "r.txt", "\xEF\xBB\xBF[sodium] Mixin prepare failed for config:.mixins.json");
  EXPECT_EQ(
      to_compact(to_reply_json(analyze().issues.at(0))),
      R"({"kind":"crashing_mod","mod_id":"sodium","filename":null,"reason":"Mixin von 'sodium' konnte nicht angewendet werden"})");

  // A long UTF-16 file is read from its end in whole units, a pair never cut in half.
  std::u16string body;
  for (int i = 0; i < 30000; ++i) body += u"a\U0001F600\u00e4";
  for (bool big_endian : {false, true}) {
    auto bytes = utf16(body, big_endian);
    write(log, bytes);
    for (std::size_t chars : {kLogTailChars, kLogTailChars + 1}) {
      auto tail = read_text_tail(log, chars);
      ASSERT_TRUE(tail);
      EXPECT_EQ(*tail, keep_last_chars(crash::decode_log_text(bytes), chars)) << big_endian << " " << chars;
    }
  }
}

// Forge writes the description, the throwable and the failing mod's section first; a large
// pack's mod list after them runs past the characters kept from the end.
TEST_F(CrashReport, TheReportsHeadIsAnalysedAsWellAsItsEnd) {
  std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/crash/neoforge-mod-loading-issue.txt");
  std::string report(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(report.empty());
  std::string rows;
  for (int i = 0; i < 400; ++i)
    rows += "\t\tmod" + std::to_string(i) +
            "-1.0.jar                                |Some Mod                      |mod" + std::to_string(i) +
            "                       |1.0                 |Manifest: NOSIGNATURE\n";
  auto list = report.find("\tMod List: \n");
  ASSERT_NE(list, std::string::npos);
  report.insert(list + 12, rows);
  ASSERT_GT(report.size(), kLogTailChars + kReportHeadChars);
  write(reports / "crash-2025-05-03_17.14.07-client.txt", report);

  auto a = analyze({{.filename = "core_galacticcore-0.1.0 (1).jar"}});
  EXPECT_EQ(
      to_compact(to_reply_json(a)["issues"]),
      R"([{"kind":"crashing_mod","mod_id":"galacticcore","filename":"core_galacticcore-0.1.0 (1).jar","reason":"Der Mod-Loader meldet einen Ladefehler von 'galacticcore'"}])");
  EXPECT_EQ(a.raw_excerpt, keep_last_chars(report, kExcerptChars));

  // Head, a line feed and end; a report that fits is read whole, without a line feed added.
  auto ends = read_text_ends(reports / "crash-2025-05-03_17.14.07-client.txt", kReportHeadChars, kLogTailChars);
  ASSERT_TRUE(ends);
  EXPECT_EQ(*ends, report.substr(0, kReportHeadChars) + "\n" + keep_last_chars(report, kLogTailChars));
  write(reports / "crash-2025-05-03_17.14.07-client.txt", report.substr(0, kReportHeadChars + kLogTailChars));
  EXPECT_EQ(read_text_ends(reports / "crash-2025-05-03_17.14.07-client.txt", kReportHeadChars, kLogTailChars),
            report.substr(0, kReportHeadChars + kLogTailChars));
}

TEST_F(CrashReport, TheNewestEntryWinsAndAFolderIsReadAsNothing) {
  using namespace std::chrono_literals;
  write(reports / "old.txt", "Caused by: old");
  write(reports / "new.txt", "Caused by: new");
  fs::create_directories(reports / "folder");
  auto now = fs::file_time_type::clock::now();
  fs::last_write_time(reports / "old.txt", now - 2h);
  fs::last_write_time(reports / "new.txt", now - 1h);
  fs::last_write_time(reports / "folder", now - 3h);
  EXPECT_EQ(analyze().crash_path, path_to_utf8(reports / "new.txt"));
  EXPECT_EQ(analyze().raw_excerpt, "Caused by: new");

  fs::last_write_time(reports / "folder", now);
  auto a = analyze();
  EXPECT_EQ(a.crash_path, path_to_utf8(reports / "folder"));
  EXPECT_EQ(a.raw_excerpt, "");
}

TEST_F(CrashReport, OfEqualTimesTheFirstEnumeratedIsChosen) {
  write(reports / "a.txt", "a");
  write(reports / "b.txt", "b");
  write(reports / "c.txt", "c");
  auto t = fs::file_time_type::clock::now();
  for (auto n : {"a.txt", "b.txt", "c.txt"}) fs::last_write_time(reports / n, t);
  auto first = fs::directory_iterator(reports)->path();
  EXPECT_EQ(newest_crash_report(reports), first);
}

TEST_F(CrashReport, ModNamesReachTheFindings) {
  write(log, "Mixin apply failed sodium.mixins.json:X\n");
  auto a = analyze({{.filename = "iris.jar"}, {.filename = "sodium-fabric-0.5.8.jar"}});
  EXPECT_EQ(
      to_compact(to_reply_json(a.issues.at(0))),
      R"({"kind":"crashing_mod","mod_id":"sodium","filename":"sodium-fabric-0.5.8.jar","reason":"Mixin von 'sodium' konnte nicht angewendet werden"})");
}

// A class file's version is in its first eight bytes, behind the magic number.
std::string class_file(unsigned char version) {
  return std::string("\xCA\xFE\xBA\xBE\0\0\0", 7) + char(version) + "body";
}

std::string fixture_text(const std::string& name) {
  std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/crash/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The game needs Java 21; one mod is built for a newer Java. The jars are real and read as the
// crash command reads them.
TEST_F(CrashReport, AClassTooNewIsBlamedOnTheJarBuiltForIt) {
  auto mods = instance / "mods";
  // NeoForge names the mod's own class.
  write(log, fixture_text("neoforge-mod-newer-java.log"));
  test::make_mod_jar(mods / "voicechat-discord-neoforge-1.21.1-2.1.jar",
                     {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"voicechat_discord\"\n"},
                      {"dev/amsam0/voicechatdiscord/NeoForgeMod.class", class_file(69)}});
  test::make_mod_jar(mods / "also-new.jar", {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"also_new\"\n"},
                                             {"a/B.class", class_file(69)}});
  EXPECT_EQ(
      issues_json(analyze({{.filename = "also-new.jar"}, {.filename = "voicechat-discord-neoforge-1.21.1-2.1.jar"}})),
      R"([{"kind":"crashing_mod","mod_id":"voicechat_discord","filename":"voicechat-discord-neoforge-1.21.1-2.1.jar","reason":"'voicechat_discord' ist für Java 25 gebaut (Klassendateiversion 69), gestartet wurde das Spiel mit Java 21."}])");

  // Fabric names the game class a mixin of a mod built for Java 21 was applied to (Java 17 ran).
  // Classes under META-INF are for other Javas and do not count.
  write(log, fixture_text("fabric-newer-java.log"));
  test::make_mod_jar(mods / "packetfixer-fabric-1.3.1-1.20.1.jar",
                     {{"fabric.mod.json", test::fabric_mod_json("packetfixer")},
                      {"dev/tonimatas/packetfixer/Mixin.class", class_file(65)}});
  test::make_mod_jar(mods / "sodium-fabric-0.5.8.jar",
                     {{"fabric.mod.json", test::fabric_mod_json("sodium")},
                      {"me/jellysquid/Sodium.class", class_file(61)},
                      {"META-INF/versions/21/me/jellysquid/X.class", class_file(65)}});
  const std::vector<ModEntry> fabric = {{.filename = "sodium-fabric-0.5.8.jar"},
                                        {.filename = "packetfixer-fabric-1.3.1-1.20.1.jar"}};
  EXPECT_EQ(
      issues_json(analyze(fabric)),
      R"([{"kind":"crashing_mod","mod_id":"packetfixer","filename":"packetfixer-fabric-1.3.1-1.20.1.jar","reason":"'packetfixer' ist für Java 21 gebaut (Klassendateiversion 65), gestartet wurde das Spiel mit Java 17."}])");

  // Without that mod the game itself needs the newer Java.
  EXPECT_EQ(
      issues_json(analyze({fabric[0]})),
      R"([{"kind":"unknown","reason":"Das Spiel braucht Java 21 (Klassendateiversion 65), gestartet wurde es mit Java 17."}])");
}

TEST(CrashFixes, FixOomRaisesTheLimitButNeverBelowTheMinimum) {
  test::CommandHarness h;
  auto made = h.ok("create_instance", R"({"name":"A","versionId":"1.21.4"})");
  std::string id = made["id"];
  h.ok("update_instance_ram", R"({"id":")" + id + R"(","minRamMb":2048,"maxRamMb":4096})");

  struct Row {
    std::uint32_t asked;
    std::uint32_t stored;
  };
  for (auto row : {Row{1024, 2048}, Row{6144, 6144}}) {
    EXPECT_EQ(h.ok("fix_oom", R"({"instanceId":")" + id + R"(","newMaxRamMb":)" + std::to_string(row.asked) + "}"),
              Json(nullptr));
    auto listed = h.ok("list_instances");
    EXPECT_EQ(listed[0]["max_ram_mb"], row.stored) << row.asked;
    std::ifstream in(h.root() / "instances.json");
    auto stored = parse_json(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["instances"][0]["max_ram_mb"], row.stored);
  }
  EXPECT_EQ(h.error("fix_oom", R"({"instanceId":"0000000f-0000-4000-8000-000000000000","newMaxRamMb":8192})"),
            "instance not found: 0000000f-0000-4000-8000-000000000000");
}

}  // namespace
}  // namespace quarn
