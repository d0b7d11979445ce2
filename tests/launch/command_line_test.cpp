/*
 * Checks the command line that starts the game, from single JVM option sets up to the full
 * argument list. Fixture prepares a LaunchContext with a real version document and a made-up
 * account; tests change it and call build_jvm_args. The list runs from heap sizes and JVM options
 * through the library path, -cp, the class path and the main class to the game arguments. Since
 * order carries meaning here, most checks locate -cp and count from it. The last test hands the
 * option sets to an installed java.
 */
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "launch/command_line.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(QUARN_SOURCE_DIR) / "tests/fixtures/game-metadata";

VersionMeta fixture(const char* name) {
  auto text = read_file(kFixtures / name);
  EXPECT_TRUE(text);
  auto meta = parse_version_meta(*text);
  EXPECT_TRUE(meta) << meta.error();
  return *meta;
}

Account player() {
  Account a;
  a.uuid = "0123456789abcdef0123456789abcdef";
  a.username = "Steve_${auth_uuid}";  // a value that looks like a placeholder stays as it is
  a.mc_access_token = "secret-token";
  return a;
}

// Gives v.size() when s is absent. Callers use it for -cp and step from there to the neighbouring
// arguments.
std::size_t index_of(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<std::size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

// ctx points at version and account in the same object, so a Fixture has to stay where it was
// built; a copy would still point into the first one.
struct Fixture {
  test::TempDir dir;
  VersionMeta version = fixture("1.21.4.json");
  Account account = player();
  LaunchContext ctx;
  Fixture() {
    // The spaces in both directories show whether a path stays a single argument.
    ctx.root = dir / "Quarn Launcher";
    ctx.game_dir = ctx.root / "instances" / "id with space";
    ctx.version = &version;
    ctx.account = &account;
    ctx.java = "/usr/bin/java";
    ctx.min_ram_mb = 1024;
    ctx.max_ram_mb = 2048;
    ctx.java_major = 17;
  }
};

TEST(CommandLine, JvmOptionSets) {
  const std::vector<std::string> dorvo = {"-XX:+UseG1GC",
                                          "-XX:+ParallelRefProcEnabled",
                                          "-XX:MaxGCPauseMillis=200",
                                          "-XX:+DisableExplicitGC",
                                          "-XX:G1NewSizePercent=30",
                                          "-XX:G1MaxNewSizePercent=40",
                                          "-XX:G1HeapRegionSize=8M",
                                          "-XX:G1ReservePercent=20",
                                          "-XX:G1HeapWastePercent=5",
                                          "-XX:G1MixedGCCountTarget=4",
                                          "-XX:InitiatingHeapOccupancyPercent=15",
                                          "-XX:G1MixedGCLiveThresholdPercent=90",
                                          "-XX:G1RSetUpdatingPauseTimePercent=5",
                                          "-XX:SurvivorRatio=32",
                                          "-XX:+PerfDisableSharedMem",
                                          "-XX:MaxTenuringThreshold=1",
                                          "-Dusing.dorvos.flags=" + std::string(kDorvoFlagsPage),
                                          "-Ddorvos.new.flags=true"};
  // Takes the first list by value, so base and fast can be reused from case to case.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // This option leads each list because the JVM demands that it come before the experimental
  // options it unlocks, such as G1NewSizePercent.
  const std::vector<std::string> base = {"-XX:+UnlockExperimentalVMOptions"};
  const std::vector<std::string> fast = {"-XX:TieredStopAtLevel=1", "-Xshare:auto"};
  struct Case {
    bool fast_start, dorvo;
    GcKind gc;
    unsigned major;
    std::vector<std::string> expected;
  };
  // The dorvo set brings its own collector, so the gc choice has no effect with it: Zgc on 21
  // yields no -XX:+UseZGC there. AlwaysPreTouch is added to it only without fast start, since
  // touching the whole heap up front costs startup time.
  const Case cases[] = {
      {false, false, GcKind::G1, 17,
       with(base, {"-XX:+UseG1GC", "-XX:G1NewSizePercent=20", "-XX:G1ReservePercent=20", "-XX:MaxGCPauseMillis=50"})},
      {false, false, GcKind::Zgc, 21, with(base, {"-XX:+UseZGC", "-XX:+ZGenerational"})},
      {false, false, GcKind::Zgc, 17, with(base, {"-XX:+UseZGC"})},  // Java 17 refuses ZGenerational
      {false, false, GcKind::Parallel, 17, with(base, {"-XX:+UseParallelGC"})},
      {true, false, GcKind::Parallel, 17, with(with(base, fast), {"-XX:+UseParallelGC"})},
      {true, true, GcKind::Zgc, 21, with(with(base, fast), dorvo)},
      {false, true, GcKind::Zgc, 21, with(with(base, dorvo), {"-XX:+AlwaysPreTouch"})},
  };
  for (const auto& c : cases) EXPECT_EQ(jvm_option_sets(c.fast_start, c.dorvo, c.gc, c.major), c.expected);
}

TEST(CommandLine, ModernVersionArgumentsInOrder) {
  Fixture f;
  f.ctx.server = JoinServer{"play.example.org", 25565};
  auto cmd = build_jvm_args(f.ctx);
  const auto& a = cmd.args;
  EXPECT_EQ(cmd.program, "/usr/bin/java");
  EXPECT_EQ(cmd.cwd, f.ctx.game_dir);
  EXPECT_TRUE(cmd.capture_stdout && cmd.capture_stderr);
  // Guards the fixed indexes that follow.
  ASSERT_GE(a.size(), 8u);
  EXPECT_EQ(a[0], "-Xms1024M");
  EXPECT_EQ(a[1], "-Xmx2048M");
  EXPECT_EQ(a[2], "-XX:+UnlockExperimentalVMOptions");
  // Counting from -cp, the library path is one before it, the class path one after and the main
  // class two after.
  EXPECT_EQ(a[index_of(a, "-cp") - 1], "-Djava.library.path=" + (f.ctx.root / "natives").string());
  EXPECT_EQ(a[index_of(a, "-cp") + 2], f.version.main_class);
  auto cp = a[index_of(a, "-cp") + 1];
  // The client jar must be the last class path entry, after the libraries. The leading colon makes
  // sure that it is an entry of its own.
  EXPECT_TRUE(cp.ends_with(":" + (f.ctx.root / "versions/1.21.4/1.21.4.jar").string())) << cp;

  // Skips -cp, the class path and the main class, which leaves the game arguments.
  auto game = std::vector<std::string>(a.begin() + static_cast<long>(index_of(a, "-cp")) + 3, a.end());
  // The user name keeps its "${auth_uuid}", so values are put in once and the result is not
  // searched for placeholders again. The server and port from ctx.server come after the version's
  // own arguments.
  const std::vector<std::string> expected = {
      "--username", "Steve_${auth_uuid}", "--version", "1.21.4", "--gameDir", f.ctx.game_dir.string(), "--assetsDir",
      (f.ctx.root / "assets").string(), "--assetIndex", f.version.asset_index.id, "--uuid",
      "0123456789abcdef0123456789abcdef", "--accessToken", "secret-token", "--clientId", "00000000402b5328", "--xuid",
      "0", "--userType", "msa", "--versionType", "release",
      // rule objects (demo mode, custom resolution, quick play) are left out
      "--server", "play.example.org", "--port", "25565"};
  EXPECT_EQ(game, expected);
}

TEST(CommandLine, LegacyArgumentsKeepAReplacedValueInOnePiece) {
  Fixture f;
  // Assigning in place is enough, because ctx.version already points at this member.
  f.version = fixture("1.8.9.json");
  // The double space and the tab must not produce empty arguments. The template has to be split
  // before values go in: game_dir contains spaces and would otherwise fall apart into several
  // pieces.
  f.version.minecraft_arguments = "--username  ${auth_player_name}\t--gameDir ${game_directory}";
  auto a = build_jvm_args(f.ctx).args;
  // Four words in the template give exactly four arguments at the end; an extra piece would shift
  // this window and fail the comparison.
  auto game = std::vector<std::string>(a.end() - 4, a.end());
  EXPECT_EQ(game, (std::vector<std::string>{"--username", "Steve_${auth_uuid}", "--gameDir", f.ctx.game_dir.string()}));
}

TEST(CommandLine, LoaderProfileEntriesComeFirstAndWinByKeyAndPath) {
  Fixture f;
  LoaderProfile p;
  p.main_class = "net.fabricmc.loader.impl.launch.knot.KnotClient";
  auto lib = f.ctx.root / "libraries";
  // A newer copy of a library the version lists, and the same path twice.
  p.library_entries = {{"org.ow2.asm:asm", lib / "asm-9.9.jar"},
                       {"x:y", lib / "asm-9.9.jar"},
                       {"net.fabricmc:fabric-loader", lib / "fl.jar"}};
  // The spaces inside the value must survive, so this option is passed on without trimming or
  // splitting.
  p.extra_jvm_args = {"-DFabricMcEmu= net.minecraft.client.main.Main "};
  p.extra_game_args = {"${auth_player_name}"};
  p.client_jar_override = f.ctx.root / "patched.jar";
  f.ctx.loader = p;
  std::filesystem::create_directories(f.ctx.root);
  // The client mod option depends on this file, and the root directory has to exist before it can
  // be created.
  std::ofstream(f.ctx.root / "quarn-client.jar") << "jar";
  auto a = build_jvm_args(f.ctx).args;
  auto cp = a[index_of(a, "-cp") + 1];
  // Three loader entries give two paths, because "x:y" repeats the path of asm-9.9.jar and is
  // dropped despite its different key. The client jar override comes next, ahead of the version's
  // libraries.
  EXPECT_TRUE(cp.starts_with((lib / "asm-9.9.jar").string() + ":" + (lib / "fl.jar").string() + ":" +
                             (f.ctx.root / "patched.jar").string() + ":"))
      << cp;
  // Both copies have the key org.ow2.asm:asm, which leaves out the library version, so the
  // loader's entry wins although the paths differ.
  EXPECT_EQ(cp.find("/org/ow2/asm/asm/"), std::string::npos) << "the version's asm must give way";
  EXPECT_EQ(cp.find("versions/1.21.4/1.21.4.jar"), std::string::npos) << "the override replaces the client jar";
  EXPECT_EQ(a[index_of(a, "-cp") + 2], p.main_class);
  // extra JVM options, then the client mod, right before -cp; extra game args verbatim at the end
  EXPECT_EQ(a[index_of(a, "-cp") - 2], "-DFabricMcEmu= net.minecraft.client.main.Main ");
  EXPECT_EQ(a[index_of(a, "-cp") - 1], "-Dfabric.addMods=" + (f.ctx.root / "quarn-client.jar").string());
  // Placeholders in the loader's extra game arguments are not filled in, unlike those of the
  // version document.
  EXPECT_EQ(a.back(), "${auth_player_name}");

  // The jar is still on disk, so only the missing loader profile can explain the absent option.
  f.ctx.loader.reset();  // a vanilla instance never gets the client mod
  auto v = build_jvm_args(f.ctx).args;
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& s) { return s.starts_with("-Dfabric.addMods="); }), 0);
}

// The JVM refuses to start when the initial heap is larger than the maximum. The minimum is
// lowered to fit, here from 8192 to 4096, and the maximum stays as set.
TEST(CommandLine, MinimumHeapNeverExceedsTheMaximum) {
  Fixture f;
  f.ctx.min_ram_mb = 8192;
  f.ctx.max_ram_mb = 4096;
  auto a = build_jvm_args(f.ctx).args;
  EXPECT_EQ(a[0], "-Xms4096M");
  EXPECT_EQ(a[1], "-Xmx4096M");
}

TEST(CommandLine, ServerHostCheck) {
  for (auto ok : {"play.example.org", "127.0.0.1", "[::1]", "mc-1.example"})
    EXPECT_TRUE(is_valid_server_host(ok)) << ok;
  // The host becomes an argument of its own, where a leading dash could be taken for an option.
  // Empty text, whitespace and quotes are refused as well.
  for (auto bad : {"", "-Dx=y", "a b", "a\"b", "a\nb", "a'b"}) EXPECT_FALSE(is_valid_server_host(bad)) << bad;
}

// Every option set must be accepted by the JVM the game runs on.
TEST(CommandLine, EveryOptionSetStartsARealJvm) {
  // Two switches and three collectors give twelve JVM starts.
  for (bool fast : {false, true})
    for (bool dorvo : {false, true})
      for (auto gc : {GcKind::G1, GcKind::Zgc, GcKind::Parallel}) {
        ProcessOptions o;
        o.program = "java";
        // Takes java from the PATH. It has to accept the options chosen for Java 17, the version
        // passed below.
        o.search_path = true;
        o.args = {"-Xms1024M", "-Xmx2048M"};  // the game's smallest usual heap
        for (auto& opt : jvm_option_sets(fast, dorvo, gc, 17)) o.args.push_back(opt);
        // With -version the JVM still has to accept its options before it prints and exits, so a
        // bad one shows up as a nonzero code without starting a game.
        o.args.push_back("-version");
        auto r = run_process(o, 60s);
        ASSERT_TRUE(r);
        // The JVM names the option it rejects in its error output, so that text goes into the
        // failure message.
        EXPECT_EQ(r->status.code, 0) << "fast=" << fast << " dorvo=" << dorvo << " gc=" << static_cast<int>(gc) << "\n"
                                     << r->err;
      }
}

}  // namespace
