#include "support/modded_fakes.hpp"

#include <fstream>
#include <stdexcept>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/process.hpp"
#include "support/fake_game.hpp"

namespace quarn::testing {

namespace fs = std::filesystem;

namespace {

// Records its argument vector (one bracketed line each) in <root>/processor-args.txt, loads its
// class-path dependency, and writes client-patched.jar beside the installer when asked.
const char* kPatchSource = R"(
package net.quarn.proc;

public class Patch {
  public static void main(String[] a) throws Exception {
    String root = null, nextTo = null;
    int exit = 0;
    for (int i = 0; i + 1 < a.length; i++) {
      if (a[i].equals("--root")) root = a[i + 1];
      if (a[i].equals("--patch-next-to")) nextTo = a[i + 1];
      if (a[i].equals("--exit")) exit = Integer.parseInt(a[i + 1]);
    }
    String greeting = net.quarn.dep.Helper.greeting();
    try (java.io.PrintWriter w = new java.io.PrintWriter(new java.io.FileWriter(root + "/processor-args.txt", true))) {
      w.println("argc " + a.length);
      for (String s : a) w.println("[" + s + "]");
      w.println(greeting);
    }
    if (nextTo != null) {
      java.nio.file.Path out = java.nio.file.Path.of(nextTo).resolveSibling("client-patched.jar");
      java.nio.file.Files.write(out, greeting.getBytes());
    }
    System.exit(exit);
  }
}
)";

const char* kHelperSource = R"(
package net.quarn.dep;

public class Helper {
  public static String greeting() { return "patched by the processor"; }
}
)";

const char* kBootSource = R"(
package net.quarn.forge;

public class Boot {
  public static void main(String[] args) {
    System.out.println("main class " + Boot.class.getName());
    System.out.println("class path");
    for (String entry : System.getProperty("java.class.path").split(java.io.File.pathSeparator))
      System.out.println(entry);
    System.out.println("arguments");
    for (String a : args) System.out.println(a);
    System.exit(7);
  }
}
)";

void run(const std::vector<std::string>& argv, const fs::path& cwd) {
  ProcessOptions o;
  o.program = argv[0];
  o.search_path = true;
  o.args.assign(argv.begin() + 1, argv.end());
  o.cwd = cwd;
  auto r = run_process(o, std::chrono::seconds(120));
  if (!r || r->status.code != 0) throw std::runtime_error(argv[0] + ": " + (r ? r->err : display_app_error(r.error())));
}

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

ModdedJars build_modded_jars(const fs::path& work) {
  auto dir = work / "modded-src";
  if (!fs::exists(dir / "loader.jar")) {
    put(dir / "src/net/quarn/proc/Patch.java", kPatchSource);
    put(dir / "src/net/quarn/dep/Helper.java", kHelperSource);
    put(dir / "src/net/quarn/forge/Boot.java", kBootSource);
    run({"javac", "--release", "17", "-d", "classes", "src/net/quarn/proc/Patch.java", "src/net/quarn/dep/Helper.java",
         "src/net/quarn/forge/Boot.java"},
        dir);
    run({"jar", "cfe", "proc.jar", "net.quarn.proc.Patch", "-C", "classes", "net/quarn/proc"}, dir);
    run({"jar", "cf", "dep.jar", "-C", "classes", "net/quarn/dep"}, dir);
    run({"jar", "cf", "loader.jar", "-C", "classes", "net/quarn/forge"}, dir);
  }
  return ModdedJars{*read_file(dir / "proc.jar"), *read_file(dir / "dep.jar"), *read_file(dir / "loader.jar")};
}

std::string write_zip(const fs::path& work, const std::vector<std::pair<std::string, std::string>>& entries) {
  auto dir = work / ("zip-" + std::to_string(entries.size()) + "-" + sha1_hex(entries.front().second).substr(0, 8));
  fs::create_directories(dir / "parts");
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put(dir / "parts" / std::to_string(i), entries[i].second);
    auto name = Json(entries[i].first).dump();
    script += "z.writestr(" + name + ", open('parts/" + std::to_string(i) + "', 'rb').read())\n";
  }
  script += "z.close()\n";
  put(dir / "make.py", script);
  run({"python3", "make.py", "out.zip"}, dir);
  return *read_file(dir / "out.zip");
}

FakeInstaller make_installer(const ModdedJars& jars, const fs::path& work, const std::string& game_version,
                             const std::string& loader_version, const std::string& maven_origin, bool legacy_arguments,
                             bool failing_processor) {
  FakeInstaller f;
  const std::string boot_path = "net/quarn/boot/" + loader_version + "/boot-" + loader_version + ".jar";
  const std::string dep_path = "net/quarn/dep/1.0/dep-1.0.jar";
  auto extra = fake_bytes(3000, 77);

  Json version_libs = Json::array({
      {{"name", "net.quarn:boot:" + loader_version},
       {"downloads", {{"artifact", {{"path", boot_path}, {"url", ""}, {"sha1", sha1_hex(jars.loader)}}}}}},
      {{"name", "org.quarn.extra:extra:2.0"}, {"url", maven_origin + "/repo//"}},
  });
  f.version = Json{
      {"id", game_version + "-" + loader_version}, {"mainClass", "net.quarn.forge.Boot"}, {"libraries", version_libs}};
  if (legacy_arguments) {
    f.version["minecraftArguments"] = "--tweakClass  net.quarn.Tweak\t--extra  x";
  } else {
    f.version["arguments"] = {{"game", Json::array({"--launchTarget", "forgeclient", Json{{"rules", Json::array()}}})},
                              {"jvm", Json::array({"-DlibraryDirectory=${library_directory}",
                                                   "-Dsep=${classpath_separator}${classpath_separator}",
                                                   "-Dkeep=${unknown_key}", "-Dversion=${version_name}"})}};
  }
  Json profile_libs = Json::array({
      {{"name", "net.quarn:proc:1.0"}},
      {{"name", "net.quarn:dep:1.0"},
       {"downloads",
        {{"artifact", {{"path", dep_path}, {"url", maven_origin + "/" + dep_path}, {"sha1", sha1_hex(jars.dep)}}}}}},
      {{"name", "evil:escape:1"},
       {"downloads", {{"artifact", {{"path", "../../escape.jar"}, {"url", maven_origin + "/x"}}}}}},
  });
  Json data = {
      {"MAPPINGS", {{"client", "[net.minecraft:client:" + game_version + ":mappings@txt]"}, {"server", "[x:y:1]"}}},
      {"LITERAL", {{"client", "'a value with spaces'"}}},
      {"BINPATCH", {{"client", "/data/client.lzma"}}},
      {"EMPTY", {{"client", ""}}},
      {"SERVER_ONLY", {{"server", "/data/server.lzma"}}},
      {"SIDE", {{"client", "server"}}},
  };
  auto record = [&](std::string tag) { return Json::array({"--root", "{ROOT}", "--tag", tag}); };
  Json first = record("first");
  for (Json a :
       {Json("--binpatch"), Json("{BINPATCH}"), Json("--mappings"), Json("{MAPPINGS}"), Json("--side"), Json("{SIDE}"),
        Json("--mc"), Json("{MINECRAFT_JAR}"), Json("--literal"), Json("{LITERAL}"), Json("--empty"), Json("{EMPTY}"),
        Json(""), Json("with space"), Json("\"quoted\""), Json("{NOPE}"), Json("[net.quarn:dep:1.0]"), Json(5)})
    first.push_back(a);
  Json patch = record("patch");
  patch.push_back("--patch-next-to");
  patch.push_back("{INSTALLER}");
  Json last = record("last");
  if (failing_processor) {
    last.push_back("--exit");
    last.push_back("3");
  }
  Json processors = Json::array({
      {{"jar", "net.quarn:proc:1.0"},
       {"classpath", Json::array({"net.quarn:dep:1.0"})},
       {"args", first},
       {"sides", Json::array({"client"})}},
      {{"jar", "net.quarn:proc:1.0"},
       {"classpath", Json::array({"net.quarn:dep:1.0"})},
       {"args", record("server")},
       {"sides", Json::array({"server"})}},
      {{"jar", "net.quarn:proc:1.0"}, {"classpath", Json::array({"net.quarn:dep:1.0"})}, {"args", patch}},
      {{"jar", "net.quarn:proc:1.0"},
       {"classpath", Json::array({"net.quarn:dep:1.0"})},
       {"args", last},
       {"sides", Json::array({"client", "server"})}},
  });
  f.install_profile = Json{{"spec", 1}, {"data", data}, {"processors", processors}, {"libraries", profile_libs}};

  f.bytes = write_zip(work, {
                                {"version.json", f.version.dump(2)},
                                {"install_profile.json", f.install_profile.dump(2)},
                                {"data/client.lzma", "binary patches"},
                                {"maven/", ""},
                                {"maven/net/quarn/proc/1.0/proc-1.0.jar", jars.processor},
                                {"maven/" + boot_path, jars.loader},
                                {"maven/net/x/", ""},
                                {"maven/../evil.jar", "escaped"},
                                {"Maven/x.jar", "not payload"},
                                {"mavenx/a.jar", "not payload"},
                            });
  return f;
}

void publish_installer(FakeServer& server, const std::string& installer_path, const FakeInstaller& installer,
                       const ModdedJars& jars) {
  server.serve(installer_path, installer.bytes, "application/java-archive");
  server.serve(installer_path + ".sha1", sha1_hex(installer.bytes), "text/plain");
  server.serve("/net/quarn/dep/1.0/dep-1.0.jar", jars.dep, "application/java-archive");
  auto extra = fake_bytes(3000, 77);
  server.serve("/repo/org/quarn/extra/extra/2.0/extra-2.0.jar", extra, "application/java-archive");
  server.serve("/repo/org/quarn/extra/extra/2.0/extra-2.0.jar.sha1", sha1_hex(extra), "text/plain");
}

}  // namespace quarn::testing
