// Forge and NeoForge: build choice, installer archive, processors and the whole installation run
// against a loopback maven serving a synthetic installer built here.

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "loader/modded/build_choice.hpp"
#include "loader/modded/installer.hpp"
#include "loader/modded/processors.hpp"
#include "platform/platform.hpp"
#include "support/fake_services.hpp"
#include "support/loader_fakes.hpp"
#include "support/modded_fakes.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

using namespace quarn;
namespace qt = quarn::testing;
namespace fs = std::filesystem;

TEST(ModdedChoice, NeoForgeBuildLines) {
  struct Case {
    std::string game;
    std::string prefix;
  };
  for (const auto& c : {Case{"1.20.1", "20.1."}, Case{"1.21", "21.0."}, Case{"1.21.1", "21.1."},
                        Case{"1.21.10", "21.10."}, Case{"24w14a", "24w14a."}})
    EXPECT_EQ(neoforge_build_prefix(c.game), c.prefix) << c.game;
  const std::vector<std::string> list = {"20.4.80-beta", "20.4.237",     "20.4.240-beta", "21.0.167",
                                         "21.1.77",      "21.10.3-beta", "21.10.2"};
  EXPECT_EQ(choose_neoforge_build(list, "1.20.4"), "20.4.237");
  EXPECT_EQ(choose_neoforge_build(list, "1.21"), "21.0.167") << "never a 21.1 or 21.10 build";
  EXPECT_EQ(choose_neoforge_build(list, "1.21.1"), "21.1.77");
  EXPECT_EQ(choose_neoforge_build(list, "1.21.10"), "21.10.2");
  EXPECT_EQ(choose_neoforge_build({"20.4.80-beta", "20.4.81-beta"}, "1.20.4"), "20.4.81-beta");
  EXPECT_EQ(choose_neoforge_build({"20.4.8", "20.4.9-Beta"}, "1.20.4"), "20.4.9-Beta");
  EXPECT_EQ(choose_neoforge_build({}, "1.20.4"), std::nullopt);
  EXPECT_EQ(choose_neoforge_build(list, "24w14a"), std::nullopt);

  std::map<std::string, std::string> promos{
      {"1.20.1-recommended", "47.3.0"}, {"1.20.1-latest", "47.3.12"}, {"1.20.2-latest", "48.1.0"}};
  EXPECT_EQ(choose_forge_build(promos, "1.20.1"), "47.3.0");
  EXPECT_EQ(choose_forge_build(promos, "1.20.2"), "48.1.0");
  EXPECT_EQ(choose_forge_build(promos, "1.20.3"), std::nullopt);
  EXPECT_FALSE(parse_forge_promotions(R"({"homepage":"x"})"));
  EXPECT_FALSE(parse_forge_promotions(R"({"promos":{"1.20.1-latest":47}})"));
  EXPECT_FALSE(parse_neoforge_versions(R"({"isSnapshot":false})"));

  EXPECT_EQ(
      forge_installer_url("1.20.1-47.3.0"),
      "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar");
  EXPECT_EQ(neoforge_installer_url("21.1.77"),
            "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar");
  // A build text from the service stays one path segment.
  EXPECT_EQ(neoforge_installer_url("../../x?y"),
            "https://maven.neoforged.net/releases/net/neoforged/neoforge/..%2F..%2Fx%3Fy/"
            "neoforge-..%2F..%2Fx%3Fy-installer.jar");
}

TEST(ModdedInstaller, CoordinatesAndLibraryRecords) {
  const std::pair<std::string, std::string> paths[] = {
      {"g.h:a:1.0", "g/h/a/1.0/a-1.0.jar"},
      {"g.h:a:1.0:client", "g/h/a/1.0/a-1.0-client.jar"},
      {"g:a:1.0:natives:zip", "g/a/1.0/a-1.0-natives.zip"},
      {"g:a:1:c:zip:x", "g/a/1/a-1-c.zip"},
      {"g:a:1:", "g/a/1/a-1-.jar"},
      {"g:a:1.2.3", "g/a/1.2.3/a-1.2.3.jar"},
      {"g:a", "g:a"},
      {"plain", "plain"},
      {"net.minecraft:client:1.20.1:mappings@txt", "net/minecraft/client/1.20.1/client-1.20.1-mappings.txt"},
      {"de.mcp:mcp_config:1.20.1@zip", "de/mcp/mcp_config/1.20.1/mcp_config-1.20.1.zip"},
  };
  for (const auto& [name, path] : paths) EXPECT_EQ(modded_maven_path(name), path) << name;

  auto lib = [](const char* json) { return parse_installer_library(*parse_json(json)); };
  auto a = lib(R"({"name":"g:a:1","downloads":{"artifact":{"path":"p/a.jar","url":"","sha1":""}}})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->path, "p/a.jar");
  EXPECT_FALSE(a->url);
  EXPECT_EQ(a->sha1, "");
  auto b = lib(R"({"name":"g:a:1","downloads":{"artifact":{"path":5,"url":"https://m/x.jar"}}})");
  EXPECT_EQ(b->path, "g/a/1/a-1.jar");
  EXPECT_EQ(b->url, "https://m/x.jar");
  auto c = lib(R"({"name":"g:a:1","downloads":{},"url":"https://m///"})");
  EXPECT_EQ(c->url, "https://m/g/a/1/a-1.jar");
  EXPECT_FALSE(c->sha1);
  auto d = lib(R"({"name":"solo"})");
  EXPECT_EQ(d->path, "solo");
  EXPECT_FALSE(d->url);
  EXPECT_FALSE(lib(R"({"name":"g:a"})")) << "a path with ':'";
  EXPECT_FALSE(lib(R"({"name":5})"));
  EXPECT_FALSE(lib(R"({"name":"g:a:1","downloads":{"artifact":{"path":"../x.jar"}}})"));
  EXPECT_FALSE(lib(R"({"name":"g:..:1"})"));
}

TEST(ModdedProcessors, TextRules) {
  EXPECT_EQ(manifest_main_class("Manifest-Version: 1.0\r\nMain-Class: a.b.C\r\n"), "a.b.C");
  EXPECT_EQ(manifest_main_class("Main-Class:a.b.C\n"), "a.b.C");
  EXPECT_EQ(manifest_main_class("Main-Class: net.minecraftforge.installertools.Cons\n ole\nX: y\n"),
            "net.minecraftforge.installertools.Console");
  EXPECT_EQ(manifest_main_class(" Main-Class: a.B\nmain-class: c.D\n"), std::nullopt);
  EXPECT_EQ(manifest_main_class("Main-Class: first.A\nMain-Class: second.B\n"), "first.A");

  ProcessorData data{{"KEY", "value"}, {"SELF", "{KEY}"}};
  fs::path root = "/r";
  EXPECT_EQ(resolve_processor_arg("", data, root), "");
  EXPECT_EQ(resolve_processor_arg("{KEY}", data, root), "value");
  EXPECT_EQ(resolve_processor_arg("{SELF}", data, root), "{KEY}") << "resolved once";
  EXPECT_EQ(resolve_processor_arg("{NOPE}", data, root), "{NOPE}");
  EXPECT_EQ(resolve_processor_arg("{", data, root), "{");
  EXPECT_EQ(resolve_processor_arg("[g:a:1]", data, root), "/r/libraries/g/a/1/a-1.jar");
  EXPECT_EQ(resolve_processor_arg("[g:..:1]", data, root), "[g:..:1]");

  std::vector<InstallerLibrary> libs{{"g:a:1", "g/a/1/a-1.jar", {}, {}}, {"g:b:2:x", "g/b/2/b-2-x.jar", {}, {}}};
  std::string sep = platform::classpath_separator;
  EXPECT_EQ(substitute_loader_jvm_arg("-cp=${classpath}|${classpath_separator}${classpath_separator}|${other}", root,
                                      "1.20.1", libs),
            "-cp=/r/libraries/g/a/1/a-1.jar" + sep + "/r/libraries/g/b/2/b-2-x.jar|" + sep + sep + "|${other}");
  EXPECT_EQ(substitute_loader_jvm_arg("${classpath}", root, "x", {}), "");
  EXPECT_EQ(substitute_loader_jvm_arg("${version_name}-${launcher_name}-${launcher_version}", root, "1.20.1", libs),
            "1.20.1-QuarnLauncher-0.17.3");
  auto pairs = collect_library_paths(root, {libs[0], libs[0]});
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].first, "g:a");
}

namespace {

fs::path java_executable() {
  for (const char* p : {"/usr/bin/java", "/usr/local/bin/java"}) {
    std::error_code ec;
    if (fs::exists(p, ec)) return fs::canonical(p);
  }
  return "java";
}

struct ModdedWorld {
  qt::FakeServer server;
  std::shared_ptr<HttpClient> http;
  test::TempDir dir;
  fs::path root = dir / "root";
  std::shared_ptr<test::RecordingHandle> handle = std::make_shared<test::RecordingHandle>();
  qt::ModdedJars jars = qt::build_modded_jars(dir.path());
  std::string game = "1.20.1";

  ModdedWorld() {
    auto config = qt::http_config_from(Json{{"origin_overrides", qt::loader_services_overrides(server)}});
    http = *HttpClient::create(config);
    fs::create_directories(root / "versions" / game);
    fs::create_directories(root / "libraries");
    std::ofstream(root / "versions" / game / (game + ".jar")) << "vanilla client";
  }

  qt::FakeInstaller forge(bool failing = false) {
    auto installer =
        qt::make_installer(jars, dir.path(), game, "1.20.1-47.3.0", "https://maven.minecraftforge.net", false, failing);
    server.serve("/net/minecraftforge/forge/promotions_slim.json",
                 Json{{"homepage", "https://files.minecraftforge.net"},
                      {"promos", {{"1.20.1-latest", "47.3.12"}, {"1.20.1-recommended", "47.3.0"}}}}
                     .dump());
    qt::publish_installer(server, "/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar",
                          installer, jars);
    return installer;
  }

  // The Forge installer again with its (changed) profiles, published in place of the first.
  void republish(qt::FakeInstaller& installer) {
    const std::string boot = "net/quarn/boot/1.20.1-47.3.0/boot-1.20.1-47.3.0.jar";
    installer.bytes = qt::write_zip(dir.path(), {{"version.json", installer.version.dump(2)},
                                                 {"install_profile.json", installer.install_profile.dump(2)},
                                                 {"data/client.lzma", "binary patches"},
                                                 {"maven/net/quarn/proc/1.0/proc-1.0.jar", jars.processor},
                                                 {"maven/" + boot, jars.loader}});
    qt::publish_installer(server, "/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar",
                          installer, jars);
  }

  Result<LoaderProfile> install_forge_now() {
    return test::run_task(install_forge(http, root, java_executable(), game, ProgressReporter(handle, "i")));
  }

  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& p : handle->payloads("install:progress"))
      out.push_back(fmt::format("{} {}/{}", p["stage"].get<std::string>(), p["current"].get<std::uint64_t>(),
                                p["total"].get<std::uint64_t>()));
    handle = std::make_shared<test::RecordingHandle>();
    return out;
  }

  std::vector<std::string> recorded() {
    std::vector<std::string> lines;
    std::ifstream in(root / "processor-args.txt");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(ModdedInstall, ForgeRunsItsClientProcessorsOnce) {
  ModdedWorld w;
  w.forge();
  auto p = w.install_forge_now();
  ASSERT_TRUE(p) << display_app_error(p.error());
  // Four library records (the one with an escaping path is dropped).
  EXPECT_EQ(w.stages(), (Lines{"forge-meta 0/1", "forge-installer 0/1", "forge-installer 1/1", "forge-libs 4/4",
                               "forge-processors 1/4", "forge-processors 3/4", "forge-processors 4/4"}));
  auto dir = w.root / "versions" / "1.20.1-forge";
  auto libs = w.root / "libraries";
  EXPECT_EQ(p->loader_version, "1.20.1-47.3.0");
  EXPECT_EQ(p->main_class, "net.quarn.forge.Boot");
  EXPECT_EQ(p->client_jar_override, dir / "client-patched.jar");
  EXPECT_EQ(*read_file(dir / "client-patched.jar"), "patched by the processor");
  EXPECT_EQ(*read_file(dir / "client.jar"), "vanilla client");
  EXPECT_EQ(p->extra_game_args, (Lines{"--launchTarget", "forgeclient"}));
  std::string sep = platform::classpath_separator;
  EXPECT_EQ(p->extra_jvm_args, (Lines{"-DlibraryDirectory=" + libs.string(), "-Dsep=" + sep + sep,
                                      "-Dkeep=${unknown_key}", "-Dversion=1.20.1"}));
  ASSERT_EQ(p->library_entries.size(), 4u);
  EXPECT_EQ(p->library_entries[0],
            (std::pair<std::string, fs::path>{"net.quarn:proc", libs / "net/quarn/proc/1.0/proc-1.0.jar"}));
  EXPECT_EQ(p->library_entries[3].second, libs / "org/quarn/extra/extra/2.0/extra-2.0.jar");

  // The processors' argument vectors, as the child received them.
  auto lines = w.recorded();
  Lines expected_first = {"argc 35",
                          "[--root]",
                          "[" + w.root.string() + "]",
                          "[--tag]",
                          "[first]",
                          "[--binpatch]",
                          "[" + (dir / "data_client.lzma").string() + "]",
                          "[--mappings]",
                          "[" + (libs / "net/minecraft/client/1.20.1/client-1.20.1-mappings.txt").string() + "]",
                          "[--side]",
                          "[client]",
                          "[--mc]",
                          "[" + (w.root / "versions/1.20.1/1.20.1.jar").string() + "]",
                          "[--literal]",
                          "[a value with spaces]",
                          "[--empty]",
                          "[]",
                          "[]",
                          "[with space]",
                          "[\"quoted\"]",
                          "[{NOPE}]",
                          "[" + (libs / "net/quarn/dep/1.0/dep-1.0.jar").string() + "]",
                          "patched by the processor"};
  expected_first[0] = "argc " + std::to_string(expected_first.size() - 2);
  ASSERT_GE(lines.size(), expected_first.size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + expected_first.size()), expected_first);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_EQ(all.find("[server]"), std::string::npos) << "the server-only processor never ran";
  EXPECT_NE(all.find("[last]"), std::string::npos);
  EXPECT_EQ(*read_file(dir / "data_client.lzma"), "binary patches");
  // Hostile payload names were not written anywhere.
  EXPECT_FALSE(fs::exists(w.root / "evil.jar"));
  EXPECT_FALSE(fs::exists(libs / "x.jar"));
  EXPECT_FALSE(fs::exists(w.root / "escape.jar"));

  // Ready: no request and no processor.
  w.server.reset_log();
  auto before = w.recorded().size();
  auto again = w.install_forge_now();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *p);
  EXPECT_EQ(w.stages(), Lines{"forge-ready 1/1"});
  EXPECT_EQ(w.server.request_count(), 0u);
  EXPECT_EQ(w.recorded().size(), before);

  // The override gone: installed again from the verified installer on disk, no download.
  fs::remove(dir / "client-patched.jar");
  w.server.reset_log();
  ASSERT_TRUE(w.install_forge_now());
  EXPECT_EQ(w.server.count("/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar"), 0u);
  EXPECT_EQ(w.stages().front(), "forge-meta 0/1");
}

TEST(ModdedInstall, LegacyArgumentsAndNeoForge) {
  ModdedWorld w;
  w.game = "1.21";
  fs::create_directories(w.root / "versions" / w.game);
  auto installer = qt::make_installer(w.jars, w.dir.path(), w.game, "21.0.167", "https://maven.neoforged.net", true);
  w.server.serve(
      "/api/maven/versions/releases/net/neoforged/neoforge",
      Json{{"isSnapshot", false}, {"versions", Json::array({"21.0.166", "21.0.167", "21.1.77", "21.10.2"})}}.dump());
  qt::publish_installer(w.server, "/releases/net/neoforged/neoforge/21.0.167/neoforge-21.0.167-installer.jar",
                        installer, w.jars);
  auto p = test::run_task(install_neoforge(w.http, w.root, java_executable(), w.game, ProgressReporter(w.handle, "i")));
  ASSERT_TRUE(p) << display_app_error(p.error());
  EXPECT_EQ(p->loader_version, "21.0.167");
  EXPECT_EQ(p->extra_game_args, (Lines{"--tweakClass", "net.quarn.Tweak", "--extra", "x"}));
  EXPECT_TRUE(p->extra_jvm_args.empty());
  EXPECT_EQ(w.stages().back(), "neoforge-processors 4/4");
  EXPECT_FALSE(fs::exists(w.root / "versions/1.21-neoforge/client.jar")) << "no game jar, no copy";
}

// An installer that does not hold what an installer holds is the loader's fault, named by the
// entry; its damaged data is a damaged entry; neither reads as the launcher's own data.
TEST(ModdedInstaller, ProfilesThatDoNotReadNameTheInstaller) {
  using Json = nlohmann::ordered_json;
  using test::ZipWriter;
  using test::ZipWriterEntry;
  const std::string ok = R"({"id": "x"})";
  const std::pair<std::string, Json> cases[] = {
      {ZipWriter().add("install_profile.json", ok).finish(), {{"kind", "loader_unusable"}, {"path", "version.json"}}},
      {ZipWriter().add("version.json", ok).add("install_profile.json", "{").finish(),
       {{"kind", "loader_unusable"}, {"path", "install_profile.json"}}},
      {ZipWriter()
           .add("version.json", ok)
           .add(ZipWriterEntry{.name = "install_profile.json", .data = ok, .crc = 7})
           .finish(),
       {{"kind", "archive_entry_damaged"}, {"path", "install_profile.json"}}},
      {"not a zip archive", {{"kind", "archive_unreadable"}}},
  };
  test::TempDir dir;
  for (const auto& [bytes, failure] : cases) {
    const auto installer = dir / "installer.jar";
    ASSERT_TRUE(write_file_atomic(installer, bytes));
    auto r = read_installer_profiles(installer);
    ASSERT_FALSE(r);
    EXPECT_EQ(failure_to_json(r.error()), failure) << display_app_error(r.error());
  }
}

TEST(ModdedInstall, FailureRows) {
  {
    ModdedWorld w;
    w.forge(true);
    auto r = w.install_forge_now();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_app_error(r.error()), "processor net.quarn.proc.Patch failed: Some(3)");
    EXPECT_EQ(failure_to_json(r.error()),
              (nlohmann::ordered_json{{"kind", "loader_step_failed"}, {"subject", "net.quarn.proc.Patch"}}));
    EXPECT_FALSE(fs::exists(w.root / "versions/1.20.1-forge/loader-profile.json"));
  }
  {
    ModdedWorld w;
    w.forge();
    w.server.serve("/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar.sha1",
                   std::string(40, 'a'));
    auto r = w.install_forge_now();
    ASSERT_FALSE(r);
    auto installer = w.root / "versions/1.20.1-forge/installer.jar";
    EXPECT_EQ(display_app_error(r.error()), "hash mismatch for " + installer.string());
    EXPECT_FALSE(fs::exists(installer));
    EXPECT_EQ(w.stages(), (Lines{"forge-meta 0/1", "forge-installer 0/1"}));
  }
  {
    // A payload library whose listed digest the installer's own copy does not have: no verified
    // copy exists, nothing runs and nothing is marked ready.
    ModdedWorld w;
    auto installer = w.forge();
    installer.install_profile["libraries"].push_back(
        {{"name", "net.quarn:proc:1.0"},
         {"downloads",
          {{"artifact", {{"path", "net/quarn/proc/1.0/proc-1.0.jar"}, {"url", ""}, {"sha1", std::string(40, 'b')}}}}}});
    w.republish(installer);
    auto r = w.install_forge_now();
    ASSERT_FALSE(r);
    auto proc = w.root / "libraries/net/quarn/proc/1.0/proc-1.0.jar";
    EXPECT_EQ(display_app_error(r.error()), "hash mismatch for " + proc.string());
    EXPECT_FALSE(fs::exists(proc));
    EXPECT_FALSE(fs::exists(w.root / "processor-args.txt"));
    EXPECT_FALSE(fs::exists(w.root / "versions/1.20.1-forge/loader-profile.json"));
  }
  {
    // A listed library that only a processor makes, with a digest the processor's file does not
    // have: refused after the processors, and nothing is marked ready.
    ModdedWorld w;
    auto installer = w.forge();
    installer.version["libraries"].push_back(
        {{"name", "net.quarn:made:1.0"},
         {"downloads",
          {{"artifact", {{"path", "net/quarn/made/1.0/made-1.0.jar"}, {"url", ""}, {"sha1", std::string(40, 'c')}}}}}});
    w.republish(installer);
    auto made = w.root / "libraries/net/quarn/made/1.0/made-1.0.jar";
    fs::create_directories(made.parent_path());
    ASSERT_TRUE(write_file_atomic(made, "what a processor left"));
    auto r = w.install_forge_now();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_app_error(r.error()), "hash mismatch for " + made.string());
    EXPECT_FALSE(fs::exists(w.root / "versions/1.20.1-forge/loader-profile.json"));
  }
  {
    ModdedWorld w;
    w.server.serve("/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{"1.19-latest":"1"}})");
    auto r = w.install_forge_now();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_app_error(r.error()), "no Forge build for MC 1.20.1");
    EXPECT_EQ(failure_to_json(r.error()),
              (nlohmann::ordered_json{{"kind", "loader_build_missing"},
                                      {"host", "files.minecraftforge.net"},
                                      {"path", "/net/minecraftforge/forge/promotions_slim.json"},
                                      {"subject", "1.20.1"}}));
    EXPECT_FALSE(fs::exists(w.root / "versions/1.20.1-forge"));
  }
  {
    ModdedWorld w;
    w.forge();
    w.server.inject("/net/minecraftforge/forge/promotions_slim.json", qt::Fault::status_code(503));
    auto r = w.install_forge_now();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_app_error(r.error()), "http: HTTP status server error (503 Service Unavailable) for url (" +
                                                w.server.url("/net/minecraftforge/forge/promotions_slim.json") + ")");
    EXPECT_EQ(w.server.request_count(), 1u) << "no installer is fetched";
  }
  {
    // An installer the maven does not have: the failure names the file and the host asked.
    ModdedWorld w;
    w.forge();
    const std::string installer = "/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar";
    w.server.inject(installer, qt::Fault::status_code(404));
    auto r = w.install_forge_now();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_app_error(r.error()),
              "http: HTTP status client error (404 Not Found) for url (" + w.server.url(installer) + ")");
    EXPECT_EQ(
        failure_to_json(r.error()),
        (Json{{"kind", "http_status"}, {"host", "maven.minecraftforge.net"}, {"status", 404}, {"path", installer}}));
  }
  {
    // A library that the maven does not have ends the run before any processor.
    ModdedWorld w;
    w.forge();
    w.server.inject("/net/quarn/dep/1.0/dep-1.0.jar", qt::Fault::status_code(404));
    auto r = w.install_forge_now();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_app_error(r.error()), "http: HTTP status client error (404 Not Found) for url (" +
                                                w.server.url("/net/quarn/dep/1.0/dep-1.0.jar") + ")");
    EXPECT_EQ(r.error().path, "/net/quarn/dep/1.0/dep-1.0.jar");
    EXPECT_EQ(r.error().status, 404);
    EXPECT_FALSE(fs::exists(w.root / "processor-args.txt"));
    // The verified installer stays and is reused; one spoiled on disk is fetched again.
    auto installer = w.root / "versions/1.20.1-forge/installer.jar";
    ASSERT_TRUE(fs::exists(installer));
    w.server.clear_faults();
    ASSERT_TRUE(write_file_atomic(installer, "spoiled"));
    w.server.reset_log();
    ASSERT_TRUE(w.install_forge_now());
    EXPECT_EQ(w.server.count("/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar"), 1u);
  }
  {
    ModdedWorld w;
    w.server.serve("/api/maven/versions/releases/net/neoforged/neoforge", R"({"versions":["21.1.77","21.10.2"]})");
    auto r =
        test::run_task(install_neoforge(w.http, w.root, java_executable(), "1.21", ProgressReporter(w.handle, "i")));
    ASSERT_FALSE(r);
    EXPECT_EQ(display_app_error(r.error()), "no NeoForge build for MC 1.21");
    EXPECT_EQ(failure_to_json(r.error())["kind"], "loader_build_missing");
    EXPECT_EQ(failure_to_json(r.error())["subject"], "1.21");
  }
}

// Damaged and stale copies of listed libraries are replaced from their verified source (the
// installer's payload, the repository) before anything runs, and the next launch works.
TEST(ModdedInstall, WrongLibraryCopiesAreReplacedFromTheirVerifiedSource) {
  ModdedWorld w;
  w.forge();
  const auto libs = w.root / "libraries";
  const auto boot = libs / "net/quarn/boot/1.20.1-47.3.0/boot-1.20.1-47.3.0.jar";  // payload, digest listed
  const auto proc = libs / "net/quarn/proc/1.0/proc-1.0.jar";                      // payload, no digest
  const auto dep = libs / "net/quarn/dep/1.0/dep-1.0.jar";                         // repository, digest listed
  const auto stale = w.jars.dep;  // another jar where the processor's belongs
  for (const auto& file : {boot, proc, dep}) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(write_file_atomic(file, file == proc ? stale : std::string("damaged")));
  }
  auto p = w.install_forge_now();
  ASSERT_TRUE(p) << display_app_error(p.error());
  EXPECT_EQ(*read_file(boot), w.jars.loader);
  EXPECT_EQ(*read_file(proc), w.jars.processor);
  EXPECT_EQ(*read_file(dep), w.jars.dep);
  EXPECT_FALSE(w.recorded().empty()) << "the processors ran";

  // A copy damaged after the install: the next install run (the profile gone) mends it without
  // fetching the installer again.
  ASSERT_TRUE(write_file_atomic(boot, "damaged later"));
  fs::remove(w.root / "versions/1.20.1-forge/loader-profile.json");
  w.server.reset_log();
  ASSERT_TRUE(w.install_forge_now());
  EXPECT_EQ(*read_file(boot), w.jars.loader);
  EXPECT_EQ(w.server.count("/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar"), 0u);
}
