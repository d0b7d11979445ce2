/*
 * Runs apply_client_mod against a local fake server and a temporary data root, then looks at the
 * files left on disk. World sets up the server, the launcher config and the AppState; a test puts
 * jars into an instance's mods folder, calls apply and checks the folder, the root's
 * quarn-client.jar and the number of requests. The outcome depends on loader, game version and
 * whether the downloaded bytes match the configured digest.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "launch/client_mod.hpp"
#include "support/fake_services.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
namespace fs = std::filesystem;

namespace {

// Requests to this origin reach the fake server through the origin_overrides entry that World
// writes.
constexpr const char* kServer = "https://downloads.quarn.test";
const std::string kJar = "the client mod";

// The order of members matters: root is built from dir, and destruction runs backwards, so state
// goes away before the server and the directory it works with.
struct World {
  test::TempDir dir;
  quarn::testing::FakeServer server;
  fs::path root = dir / "root";
  AppState state;
  MakerServerConfig maker;

  explicit World(const std::string& sha1) : maker{kServer, sha1} {
    server.serve("/quarn-client.jar", kJar);
    // The config must be on disk before AppState::create, which is given nothing but the root.
    quarn::testing::write_launcher_config(root, Json{{"origin_overrides", {{kServer, server.origin()}}},
                                                     {"download_server", kServer},
                                                     {"client_mod_sha1", sha1}});
    auto made = test::run_task(AppState::create(root));
    EXPECT_TRUE(made) << made.error();
    state = std::move(*made);
  }

  // Returns once the task has finished, so a test can look at the files straight away. No result
  // is passed on; the disk and the server's counters are the evidence.
  void apply(const Instance& i) { test::run_task(apply_client_mod(*state.http, root, maker, i)); }

  fs::path mods(const Instance& i) const { return root / "instances" / i.id / "mods"; }

  // The temporary stream closes at the end of its statement, so the text is written out before put
  // returns. An existing file is overwritten.
  void put(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
};

// The id is fixed, so all instances within one World share a mods folder.
Instance instance(Loader loader, std::string version) {
  Instance i;
  i.id = "inst";
  i.name = "Some Instance";
  i.version_id = std::move(version);
  i.loader = loader;
  return i;
}

TEST(ClientMod, OnlyFabricInstancesAreTouchedAndOnly1214Fetches) {
  World w(sha1_hex(kJar));
  const char* cosmetics[] = {"quarn-cosmetics.jar", "quarn-cosmetics.jar.disabled", "quarn-client-2.0.jar"};
  struct Case {
    Loader loader;
    const char* version;
    bool cosmetics_removed;
  };
  // The Fabric case runs first and deletes the cosmetics jars, which is why the loop puts all
  // three files back for each case.
  for (auto c : {Case{Loader::Fabric, "1.20.1", true}, Case{Loader::Forge, "1.21.4", false},
                 Case{Loader::Quilt, "1.21.4", false}, Case{Loader::NeoForge, "1.21.4", false},
                 Case{Loader::Vanilla, "1.21.4", false}}) {
    auto i = instance(c.loader, c.version);
    for (auto name : cosmetics) w.put(w.mods(i) / name);
    w.apply(i);
    EXPECT_EQ(fs::exists(w.mods(i) / "quarn-cosmetics.jar"), !c.cosmetics_removed) << c.version;
    EXPECT_EQ(fs::exists(w.mods(i) / "quarn-cosmetics.jar.disabled"), !c.cosmetics_removed) << c.version;
    EXPECT_TRUE(fs::exists(w.mods(i) / "quarn-client-2.0.jar")) << "only 1.21.4 cleans client mod copies";
  }
  // One World serves all five cases, so a single request from any of them would show here.
  EXPECT_EQ(w.server.request_count(), 0u);
  EXPECT_FALSE(fs::exists(w.root / "quarn-client.jar"));
}

TEST(ClientMod, FetchesTheVerifiedJarAndCleansTheModsFolderWhateverTheDownloadGave) {
  struct Case {
    const char* what;
    std::optional<int> status;           // a fault of the server
    std::string configured_sha1;         // the expected digest
    std::optional<std::string> earlier;  // a copy already in the data root
    std::string expected;                // the data root's copy afterwards ("" = none)
  };
  // In the "other digest" case the server sends kJar while the digest of "another build" is
  // expected, so the download is dropped and "older jar" stays. With the matching digest the same
  // old copy is replaced.
  const Case cases[] = {
      {"fetched", std::nullopt, sha1_hex(kJar), std::nullopt, kJar},
      {"404", 404, sha1_hex(kJar), std::nullopt, ""},
      {"other digest", std::nullopt, sha1_hex("another build"), "older jar", "older jar"},
      {"stale copy replaced", std::nullopt, sha1_hex(kJar), "older jar", kJar},
  };
  for (const auto& c : cases) {
    // A new World for each case starts with an empty root and a request count of zero.
    World w(c.configured_sha1);
    if (c.status) w.server.inject("/quarn-client.jar", quarn::testing::Fault::status_code(*c.status));
    if (c.earlier) w.put(w.root / "quarn-client.jar", *c.earlier);
    auto i = instance(Loader::Fabric, "1.21.4");
    // Only my-quarn-client.jar may survive: the name has to begin with "quarn-client", containing
    // it is not enough.
    for (auto name : {"quarn-client-2.0.jar", "quarn-client.jar.disabled", "quarn-client.jar", "my-quarn-client.jar",
                      "quarn-cosmetics.jar"})
      w.put(w.mods(i) / name);
    w.apply(i);
    auto copy = read_file(w.root / "quarn-client.jar");
    // A copy that can't be read becomes "", the table's mark for no file.
    EXPECT_EQ(copy ? *copy : "", c.expected) << c.what;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(w.mods(i))) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"my-quarn-client.jar"}) << c.what;
    // Exactly one request means that an earlier copy doesn't prevent the download and that neither
    // a 404 nor a wrong digest is retried.
    EXPECT_EQ(w.server.count("/quarn-client.jar"), 1u) << c.what;
  }
}

}  // namespace
