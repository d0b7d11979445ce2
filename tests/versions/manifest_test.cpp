// The version manifest: the real document, edited ones, and the list fetched from a fake
// metadata server the way the command does it.

#include <gtest/gtest.h>

#include <fstream>

#include "app/app_state.hpp"
#include "support/fake_server.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"
#include "versions/endpoints.hpp"
#include "handlers/versions.hpp"
#include "versions/manifest.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::run_task;
using testing::FakeServer;
using testing::Fault;

// The macro must expand to a string literal, because it is joined to the rest of the path at
// compile time.
const fs::path kFixtures = fs::path(QUARN_SOURCE_DIR "/tests/fixtures/game-metadata");

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which then shows up as a parse failure in the calling test.
std::string manifest_fixture() {
  std::ifstream in(kFixtures / "version_manifest_v2.json", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills in all six fields, so a test can erase or overwrite a single one and know that the outcome
// comes from that change.
Json entry(std::string id, std::string type) {
  return Json{{"id", id},    {"type", type},       {"url", "https://m/" + id + ".json"},
              {"time", "t"}, {"releaseTime", "r"}, {"sha1", "s"}};
}

// The latest ids "1" and "2" match none of the entries the tests pass in. Documents built here
// still parse, so the reader does not look the latest ids up in the list.
Json manifest_of(Json versions) {
  return Json{{"latest", {{"release", "1"}, {"snapshot", "2"}}}, {"versions", versions}};
}

std::vector<std::string> ids(const std::vector<VersionEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

// The numbers belong to the stored fixture and must be changed together with it.
TEST(VersionManifest, TheRealDocument) {
  auto m = parse_version_manifest(manifest_fixture());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->latest.release, "26.2");
  EXPECT_EQ(m->latest.snapshot, "26.3-snapshot-9");
  // The four kinds counted below add up to this total: 744 + 102 + 35 + 26 = 907.
  ASSERT_EQ(m->versions.size(), 907u);
  std::map<VersionType, int> by_type;
  for (const auto& e : m->versions) ++by_type[e.type];
  EXPECT_EQ(by_type[VersionType::Snapshot], 744);
  EXPECT_EQ(by_type[VersionType::Release], 102);
  EXPECT_EQ(by_type[VersionType::OldAlpha], 35);
  EXPECT_EQ(by_type[VersionType::OldBeta], 26);

  auto releases = select_versions(*m, false);
  ASSERT_EQ(releases.size(), 102u);
  EXPECT_EQ(releases.front().id, "26.2");
  for (const auto& e : releases) EXPECT_EQ(e.type, VersionType::Release);
  auto with_snapshots = select_versions(*m, true);
  // 744 snapshots and 102 releases. Old alpha and beta entries stay out even when snapshots are
  // asked for.
  EXPECT_EQ(with_snapshots.size(), 846u);
  EXPECT_EQ(with_snapshots.front().id, "26.3-snapshot-9");
  // The document's order is kept: each list is the manifest with the other kinds left out.
  std::vector<std::string> expected;
  // The expected order is built straight from the parsed manifest, without select_versions, so a
  // reordering there cannot hide.
  for (const auto& e : m->versions)
    if (e.type == VersionType::Release || e.type == VersionType::Snapshot) expected.push_back(e.id);
  EXPECT_EQ(ids(with_snapshots), expected);

  auto first = version_entry_to_json(with_snapshots.front());
  // Comparing the whole compact text also fixes the order of the keys and the lower-case spelling
  // of the type, which an object comparison would let slip.
  EXPECT_EQ(to_compact(first),
            R"({"id":"26.3-snapshot-9","type":"snapshot","url":"https://piston-meta.mojang.com/v1/packages/)"
            R"(cc88c84a24aa6e73ec4b0c7b2237a36056b23563/26.3-snapshot-9.json","time":"2026-08-17T11:52:59+00:00",)"
            R"("releaseTime":"2026-08-17T11:46:16+00:00","sha1":"cc88c84a24aa6e73ec4b0c7b2237a36056b23563"})");
}

TEST(VersionManifest, EditedDocuments) {
  // Accepted.
  auto empty = parse_version_manifest(manifest_of(Json::array()).dump());
  // A manifest without versions is valid; the list is simply empty.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->versions.empty());

  // The two times may be absent and are then read as empty strings. Unknown keys are ignored in an
  // entry, at the top level and inside latest.
  Json sparse = entry("1.0", "release");
  sparse.erase("time");
  sparse.erase("releaseTime");
  sparse["extra"] = Json{{"nested", 1}};
  Json doc =
      manifest_of(Json::array({sparse, entry("a1", "old_alpha"), entry("b1", "old_beta"), entry("s1", "snapshot")}));
  doc["unknown"] = true;
  doc["latest"]["other"] = "x";
  auto m = parse_version_manifest(doc.dump());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(to_compact(version_entry_to_json(m->versions[0])),
            R"({"id":"1.0","type":"release","url":"https://m/1.0.json","time":"","releaseTime":"","sha1":"s"})");
  EXPECT_EQ(ids(select_versions(*m, false)), std::vector<std::string>{"1.0"});
  // The old_alpha and old_beta entries were parsed without error, yet they appear in neither
  // selection.
  EXPECT_EQ(ids(select_versions(*m, true)), (std::vector<std::string>{"1.0", "s1"}));

  // Refused as a whole.
  auto without = [](std::string key) {
    Json e = entry("x", "release");
    e.erase(key);
    return manifest_of(Json::array({entry("ok", "release"), e})).dump();
  };
  Json no_latest = manifest_of(Json::array());
  no_latest.erase("latest");
  Json half_latest = manifest_of(Json::array());
  half_latest["latest"].erase("snapshot");
  // An absent time is accepted above, but a null one is refused: null does not stand in for a
  // missing field.
  Json null_time = manifest_of(Json::array({entry("x", "release")}));
  null_time["versions"][0]["time"] = nullptr;
  // A message ends with the path to the faulty place. For a field missing at the top level there
  // is no path, so that message stops after the field name.
  const std::pair<std::string, std::string> refused[] = {
      {without("id"), "missing field `id` at versions[1]"},
      {without("type"), "missing field `type` at versions[1]"},
      {without("url"), "missing field `url` at versions[1]"},
      {without("sha1"), "missing field `sha1` at versions[1]"},
      {manifest_of(Json::array({entry("x", "release"), entry("y", "experiment")})).dump(),
       "unknown variant `experiment`, expected one of `release`, `snapshot`, `old_beta`, `old_alpha` at "
       "versions[1].type"},
      {no_latest.dump(), "missing field `latest`"},
      {half_latest.dump(), "missing field `snapshot` at latest"},
      {null_time.dump(), "invalid type: null, expected a string at versions[0].time"},
  };
  for (const auto& [text, error] : refused) {
    auto r = parse_version_manifest(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), error);
  }
}

// The client is built from the server, and members are initialised in the order they are declared,
// so server must stay above http. Destruction runs the other way round, and this struct's hold on
// the client goes first.
struct MetaServer {
  FakeServer server;
  std::shared_ptr<HttpClient> http = testing::fake_game_client(server);
  const std::string path{endpoints::kVersionManifestPath};
};

// Status errors, unreadable bodies and broken transfers all have to arrive as the same error kind.
// The steps share one server, so each sets up the response it needs before fetching.
TEST(FetchVersionManifest, EveryFailureIsHttp) {
  MetaServer s;
  s.server.serve(s.path, manifest_fixture(), "text/plain");  // the content type does not matter
  auto ok = run_task(fetch_version_manifest(*s.http));
  ASSERT_TRUE(ok) << display_app_error(ok.error());
  EXPECT_EQ(ok->versions.size(), 907u);
  // One fetch makes exactly one request.
  EXPECT_EQ(s.server.count(s.path), 1u);

  for (int code : {404, 503}) {
    // The fault is spent on one request, while the good manifest stays served behind it. A silent
    // second attempt would therefore succeed, so the refusal also shows that the first bad status
    // is reported at once.
    s.server.inject(s.path, Fault::status_code(code), 1);
    auto r = run_task(fetch_version_manifest(*s.http));
    ASSERT_FALSE(r);
    EXPECT_EQ(display_app_error(r.error()),
              std::string("http: HTTP status ") +
                  (code == 404 ? "client error (404 Not Found)" : "server error (503 Service Unavailable)") +
                  " for url (" + s.server.url(s.path) + ")");
  }

  // Valid JSON that is not a valid manifest counts as a body that could not be decoded, so the
  // parser's message follows the url. The check stops after the variant name and leaves the rest
  // of that message open.
  s.server.serve(s.path, manifest_of(Json::array({entry("x", "release"), entry("y", "nightly")})).dump());
  auto bad = run_task(fetch_version_manifest(*s.http));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Http);
  EXPECT_TRUE(display_app_error(bad.error())
                  .starts_with("http: error decoding response body for url (" + s.server.url(s.path) +
                               "): unknown variant `nightly`"))
      << display_app_error(bad.error());

  // The body arrives complete but its JSON ends early. Just the kind is checked, not the message.
  s.server.serve(s.path, "{\"latest\":");
  auto cut = run_task(fetch_version_manifest(*s.http));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, ErrorKind::Http);

  // The good manifest is put back first, so the cut-off transfer is the sole cause of the failure.
  s.server.serve(s.path, manifest_fixture());
  s.server.inject(s.path, Fault::cut_off(), 1);
  auto broken = run_task(fetch_version_manifest(*s.http));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::Http);
}

TEST(ListVersionsCommand, ReleasesFromTheConfiguredServer) {
  test::TempDir dir;
  FakeServer server;
  // The kinds are mixed on purpose: a result grouped by type or sorted by id would differ from the
  // expected order.
  server.serve(std::string(endpoints::kVersionManifestPath),
               manifest_of(Json::array({entry("s2", "snapshot"), entry("r2", "release"), entry("a", "old_alpha"),
                                        entry("s1", "snapshot"), entry("r1", "release")}))
                   .dump());
  auto root = dir / "QuarnLauncher";
  // The config has to be on disk before the state is created from the same root, because it is
  // what points the launcher at the fake server.
  testing::write_launcher_config(root, testing::game_services_config(server));
  auto state = run_task(AppState::create(root));
  ASSERT_TRUE(state) << state.error();

  auto releases = run_task(list_versions_command(*state, false));
  ASSERT_TRUE(releases) << display_app_error(releases.error());
  ASSERT_EQ(releases->size(), 2u);
  EXPECT_EQ((*releases)[0]["id"], "r2");
  EXPECT_EQ((*releases)[1]["id"], "r1");
  auto all = run_task(list_versions_command(*state, true));
  ASSERT_TRUE(all);
  std::vector<std::string> got;
  for (const auto& e : *all) got.push_back(e["id"]);
  // Both kinds keep their manifest order, interleaved, and the old_alpha entry is dropped.
  EXPECT_EQ(got, (std::vector<std::string>{"s2", "r2", "s1", "r1"}));
  // Two calls, two requests: the list is not kept from one call to the next.
  EXPECT_EQ(server.count(std::string(endpoints::kVersionManifestPath)), 2u);
}

}  // namespace
}  // namespace quarn
