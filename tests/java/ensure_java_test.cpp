#include <future>
#include <map>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "core/process.hpp"
#include "java/ensure_java.hpp"
#include "java/java_probe.hpp"
#include "java/runtime_manifest.hpp"
#include "support/fake_services.hpp"
#include "support/install_fakes.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace quarn::testing;
namespace fs = std::filesystem;

namespace {

using Events = std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>;

// A real runtime made once from the machine's JDK and served like a published one.
class EnsureJava : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jdk_dir_ = new test::TempDir;
    if (!jlink_base_runtime(jdk_dir_->path() / "rt")) return;
    runtime_ = new FakeRuntime(make_fake_runtime(jdk_dir_->path() / "rt", "java-runtime-fake"));
  }
  static void TearDownTestSuite() {
    delete runtime_;
    delete jdk_dir_;
    runtime_ = nullptr;
    jdk_dir_ = nullptr;
  }
  void SetUp() override {
    if (!runtime_) GTEST_SKIP() << "jlink could not make a runtime";
    publish(server, *runtime_);
    publish_runtime_index(server, make_runtime_index({runtime_}));
  }

  Result<JavaInstall> ensure(std::uint32_t major, std::string component = "java-runtime-fake") {
    return test::run_task(
        ensure_java(*http, root, JavaVersionRef{std::move(component), major}, ProgressReporter(handle, "i")));
  }

  Events events() const {
    Events out;
    for (const auto& p : handle->payloads("install:progress"))
      out.emplace_back(p["stage"].get<std::string>(), p["current"].get<std::uint64_t>(),
                       p["total"].get<std::uint64_t>());
    return out;
  }

  std::size_t file_requests() const {
    std::size_t n = 0;
    for (const auto& f : runtime_->files) n += server.count(url_path(f.file.url));
    return n;
  }

  const FakeRuntimeFile& file(std::string_view key) const {
    for (const auto& f : runtime_->files)
      if (f.key == key) return f;
    throw std::runtime_error("no runtime file " + std::string(key));
  }

  static Events download_events(std::uint64_t entries) {
    Events e = {{"java-manifest", 0, 1}, {"java-manifest", 1, 1}};
    for (std::uint64_t i = 1; i <= entries; ++i)
      if (i % 8 == 0 || i == entries) e.emplace_back("java", i, entries);
    return e;
  }

  inline static test::TempDir* jdk_dir_ = nullptr;
  inline static FakeRuntime* runtime_ = nullptr;

  test::TempDir dir;
  fs::path root = dir.path() / "QuarnLauncher";
  FakeServer server;
  std::shared_ptr<HttpClient> http = fake_game_client(server);
  std::shared_ptr<test::RecordingHandle> handle = std::make_shared<test::RecordingHandle>();
  fs::path folder = root / "java" / "java-runtime-fake";
};

Task<void> ensure_into(std::promise<Result<JavaInstall>>* out, std::shared_ptr<HttpClient> http, fs::path root,
                       JavaVersionRef required, ProgressReporter reporter) {
  auto r = co_await ensure_java(*http, std::move(root), std::move(required), std::move(reporter));
  out->set_value(std::move(r));
}

}  // namespace

TEST_F(EnsureJava, AnInstalledJavaThatIsNewEnoughIsUsedWithoutAnyDownload) {
  if (!fs::exists("/usr/lib/jvm/java-17-openjdk-amd64/bin/java")) GTEST_SKIP() << "no JDK 17";
  auto r = ensure(17);
  ASSERT_TRUE(r) << display_app_error(r.error());
  EXPECT_EQ(r->major, 17u);
  EXPECT_EQ(probe_java_version(r->executable), 17u);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(EnsureJava, WithoutASuitableJavaTheRuntimeIsDownloadedAndThenReused) {
  // No Java here reports 99; the served runtime answers 17, and that answer is what it is.
  auto r = ensure(99);
  ASSERT_TRUE(r) << display_app_error(r.error());
  EXPECT_EQ(r->executable, folder / "bin" / "java");
  EXPECT_EQ(r->major, 17u);
  EXPECT_EQ(events(), download_events(runtime_->manifest["files"].size()));

  ProcessOptions o;
  o.program = r->executable;
  o.args = {"-version"};
  auto run = run_process(o, std::chrono::seconds(30));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status.code, 0) << run->err;
  EXPECT_NE(run->err.find("version \"17"), std::string::npos) << run->err;
  for (const auto& f : runtime_->files) {
    auto perms = fs::status(folder / f.key).permissions();
    bool exec = (perms & fs::perms::owner_exec) != fs::perms::none;
    EXPECT_EQ(exec, runtime_->manifest["files"][f.key]["executable"].get<bool>()) << f.key;
    EXPECT_EQ(sha1_file_hex(folder / f.key), f.file.sha1) << f.key;
  }

  // The next launch finds it: no event, no request.
  server.reset_log();
  handle = std::make_shared<test::RecordingHandle>();
  auto again = ensure(99);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *r);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(EnsureJava, ADownloadThatBrokeOffIsNotTakenAsInstalled) {
  const auto& modules = file("lib/modules");
  server.inject(url_path(modules.file.url), Fault::cut_off());
  auto r = ensure(99);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Http);
  EXPECT_TRUE(fs::exists(folder / "bin" / "java"));  // walked before lib/
  EXPECT_FALSE(fs::exists(folder / kRuntimeCompleteMarker));

  // The executable answers, but without the marker the walk runs again and fetches what is missing.
  server.clear_faults();
  server.reset_log();
  handle = std::make_shared<test::RecordingHandle>();
  auto healed = ensure(99);
  ASSERT_TRUE(healed) << display_app_error(healed.error());
  EXPECT_EQ(events(), download_events(runtime_->manifest["files"].size()));
  EXPECT_EQ(server.count(url_path(file("bin/java").file.url)), 0u);
  EXPECT_EQ(server.count(url_path(modules.file.url)), 1u);
  EXPECT_LT(file_requests(), runtime_->files.size());
  EXPECT_TRUE(fs::exists(folder / kRuntimeCompleteMarker));
}

TEST_F(EnsureJava, AFileLongerThanItsManifestSizeEndsTheDownload) {
  const auto& modules = file("lib/modules");
  // Endless and without a length: only the manifest's size may arrive.
  server.inject(url_path(modules.file.url), Fault::huge_body(5ull * 1000 * 1000 * 1000, false));
  auto r = ensure(99);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Http);
  auto expected = fmt::format("longer than the {} bytes expected for {}", modules.file.bytes.size(),
                              path_to_utf8(folder / "lib" / "modules"));
  EXPECT_NE(display_app_error(r.error()).find(expected), std::string::npos) << display_app_error(r.error());
  EXPECT_FALSE(fs::exists(folder / "lib" / "modules"));
  EXPECT_FALSE(fs::exists(folder / kRuntimeCompleteMarker));
}

TEST_F(EnsureJava, TwoLaunchesAtOnceFetchEachFileOnce) {
  std::promise<Result<JavaInstall>> p1, p2;
  auto h2 = std::make_shared<test::RecordingHandle>();
  Runtime::shared().spawn(ensure_into(&p1, http, root, {"java-runtime-fake", 99}, ProgressReporter(handle, "a")));
  Runtime::shared().spawn(ensure_into(&p2, http, root, {"java-runtime-fake", 99}, ProgressReporter(h2, "b")));
  auto r1 = p1.get_future().get();
  auto r2 = p2.get_future().get();
  ASSERT_TRUE(r1);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r1->executable, r2->executable);
  // Files of equal content share an address, so count per address.
  std::map<std::string, std::size_t> expected;
  for (const auto& f : runtime_->files) ++expected[url_path(f.file.url)];
  for (const auto& [path, n] : expected) EXPECT_EQ(server.count(path), n) << path;
  EXPECT_EQ(server.count(std::string(kJavaRuntimeIndexPath)), 1u);
}

TEST_F(EnsureJava, IndexAndManifestFailures) {
  // No such component for this platform.
  auto missing = ensure(99, "java-runtime-omega");
  ASSERT_FALSE(missing);
  EXPECT_EQ(display_app_error(missing.error()), "no Mojang JRE for component=java-runtime-omega platform=linux");
  EXPECT_EQ(failure_to_json(missing.error()),
            (nlohmann::ordered_json{{"kind", "java_runtime_missing"}, {"subject", "java-runtime-omega"}}));
  EXPECT_EQ(events(), (Events{{"java-manifest", 0, 1}}));

  // A manifest that is not the one the index names.
  server.inject(url_path(runtime_->manifest_file.url), Fault::wrong_bytes());
  auto spoiled = ensure(99);
  ASSERT_FALSE(spoiled);
  EXPECT_EQ(spoiled.error().kind, ErrorKind::HashMismatch);
  EXPECT_FALSE(fs::exists(folder));
  server.clear_faults();

  // An index that does not parse, or a refused status.
  server.serve(std::string(kJavaRuntimeIndexPath), "{ not json", "application/json");
  auto garbled = ensure(99);
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error().kind, ErrorKind::Http);
  server.inject(std::string(kJavaRuntimeIndexPath), Fault::status_code(503));
  auto refused = ensure(99);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(
      display_app_error(refused.error()).starts_with("http: HTTP status server error (503 Service Unavailable)"))
      << display_app_error(refused.error());

  // An unusable component name never becomes a path.
  auto unsafe = ensure(99, "../escape");
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().kind, ErrorKind::Other);
  EXPECT_FALSE(fs::exists(root / "escape"));
}

// Hand-written manifests for what a real runtime does not show.
class RuntimeManifestWalk : public ::testing::Test {
 protected:
  Result<fs::path> install(const Json& files) {
    FakeRuntime rt;
    rt.component = "java-runtime-hand";
    rt.manifest = Json{{"files", files}};
    for (auto& [key, entry] : rt.manifest["files"].items()) {
      if (entry.value("type", "") != "file" || !entry.contains("content")) continue;
      FakeRuntimeFile f;
      f.key = key;
      f.file.bytes = entry["content"].get<std::string>();
      f.file.sha1 = sha1_hex(f.file.bytes);
      f.file.url = "https://piston-data.mojang.com/v1/objects/" + f.file.sha1 + "/x";
      entry["downloads"] = Json{{"raw", {{"sha1", f.file.sha1}, {"size", f.file.bytes.size()}, {"url", f.file.url}}}};
      entry.erase("content");
      rt.files.push_back(std::move(f));
    }
    refresh_manifest(rt);
    publish(server, rt);
    publish_runtime_index(server, make_runtime_index({&rt}));
    return test::run_task(install_java_runtime(*http, root, rt.component, ProgressReporter(handle, "i")));
  }

  std::vector<std::uint64_t> java_counts() const {
    std::vector<std::uint64_t> out;
    for (const auto& p : handle->payloads("install:progress"))
      if (p["stage"] == "java") out.push_back(p["current"].get<std::uint64_t>());
    return out;
  }

  test::TempDir dir;
  fs::path root = dir.path() / "QuarnLauncher";
  FakeServer server;
  std::shared_ptr<HttpClient> http = fake_game_client(server);
  std::shared_ptr<test::RecordingHandle> handle = std::make_shared<test::RecordingHandle>();
  fs::path folder = root / "java" / "java-runtime-hand";
};

TEST_F(RuntimeManifestWalk, LinksStayInsideFlagsAndCounts) {
  Json files = Json::object();
  files["bin"] = {{"type", "directory"}};
  files["bin/tool"] = {{"type", "file"}, {"executable", true}, {"content", "#!/bin/sh\n"}};
  files["lib/data"] = {{"type", "file"}, {"content", "data"}};
  files["lib/alias"] = {{"type", "link"}, {"target", "data"}};
  files["legal/LICENSE"] = {{"type", "link"}, {"target", "../lib/data"}};
  files["lib/escape"] = {{"type", "link"}, {"target", "../../../../outside"}};
  files["lib/absolute"] = {{"type", "link"}, {"target", "/etc/passwd"}};
  files["odd"] = {{"type", "socket"}};
  for (int i = 0; i < 9; ++i) files["z/" + std::to_string(i)] = {{"type", "directory"}};  // 17 entries in all
  auto r = install(files);
  ASSERT_TRUE(r) << display_app_error(r.error());
  EXPECT_EQ(*r, folder / "bin" / "java");  // returned as it is, whether it exists or not

  EXPECT_NE(fs::status(folder / "bin" / "tool").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(folder / "lib" / "data").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_TRUE(fs::is_symlink(folder / "lib" / "alias"));
  EXPECT_EQ(read_file(folder / "lib" / "alias"), "data");
  EXPECT_EQ(read_file(folder / "legal" / "LICENSE"), "data");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "lib" / "escape")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "lib" / "absolute")));
  EXPECT_FALSE(fs::exists(folder / "odd"));
  EXPECT_EQ(java_counts(), (std::vector<std::uint64_t>{8, 16, 17}));
  EXPECT_TRUE(fs::exists(folder / kRuntimeCompleteMarker));
}

TEST_F(RuntimeManifestWalk, LinksCannotBeChainedOutOfTheFolder) {
  // "a/b/c/p" points at "a", so on disk it is two levels shallower than its name says; neither a
  // link below it nor a target that passes through it may climb out by the levels the names claim.
  Json files = Json::object();
  files["a/b/c"] = {{"type", "directory"}};
  files["a/b/c/p"] = {{"type", "link"}, {"target", "../.."}};
  files["a/b/c/p/l"] = {{"type", "link"}, {"target", "../../.."}};
  files["a/b/c/p/l/evil-below"] = {{"type", "file"}, {"content", "x"}};
  files["a/q"] = {{"type", "link"}, {"target", "b/c/p/../../../java"}};
  files["a/q/evil-through"] = {{"type", "file"}, {"content", "y"}};
  auto r = install(files);
  (void)r;  // refusing or skipping both do; writing outside the runtime folder does not
  EXPECT_FALSE(fs::exists(root / "java" / "evil-below"));
  EXPECT_FALSE(fs::exists(root / "java" / "java" / "evil-through"));
  EXPECT_FALSE(fs::exists(root / "evil-below"));
  EXPECT_FALSE(fs::exists(root / "java" / "evil-through"));
}

TEST_F(RuntimeManifestWalk, EmptyAndRefusedManifests) {
  auto empty = install(Json::object());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(java_counts().empty());

  handle = std::make_shared<test::RecordingHandle>();
  Json unsafe = Json::object();
  unsafe["fine"] = {{"type", "file"}, {"content", "x"}};
  unsafe["../../../escaped"] = {{"type", "file"}, {"content", "x"}};
  auto r = install(unsafe);
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "unsafe path in runtime manifest: ../../../escaped");
  EXPECT_EQ(failure_to_json(r.error())["kind"], "unsafe_path");
  EXPECT_FALSE(fs::exists(folder / "fine"));  // refused before anything was written
  EXPECT_TRUE(java_counts().empty());
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("escaped"), std::string::npos) << e.path();

  // A file the manifest lists without its download: Mojang's manifest is at fault, named as asked.
  handle = std::make_shared<test::RecordingHandle>();
  Json incomplete = Json::object();
  incomplete["bin/java"] = {{"type", "file"}};
  auto without = install(incomplete);
  ASSERT_FALSE(without);
  EXPECT_EQ(display_app_error(without.error()), "no downloads for bin/java");
  auto failure = failure_to_json(without.error());
  EXPECT_EQ(failure["kind"], "answer_unreadable");
  EXPECT_EQ(failure["host"], "piston-meta.mojang.com");
}
