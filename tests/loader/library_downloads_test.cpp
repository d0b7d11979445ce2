// One loader library and the set of all libraries of an installation, against a loopback maven.

#include <fstream>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "loader/library_downloads.hpp"
#include "support/fake_game.hpp"
#include "support/fake_services.hpp"
#include "support/loader_fakes.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
namespace qt = quarn::testing;
using quarn::testing::Fault;
namespace fs = std::filesystem;

namespace {

// Downloads single libraries and a whole set of them from a local fake server, then compares the
// results, the files on disk and the server's request counts. Each test builds its own Maven:
// `entry` serves the bytes and returns the download record for them, and `fetch` runs that record
// to its end. Records carry the public Fabric address, which the client's origin overrides lead to
// the fake server. Faults are injected per path and must be in place before the fetch or first
// wait that they should hit.
struct Maven {
  qt::FakeServer server;
  std::shared_ptr<HttpClient> http;
  test::TempDir dir;
  // Initialised from `dir`, so it has to stay declared after it.
  fs::path libs = dir / "libraries";

  Maven() {
    auto config = qt::http_config_from(Json{{"origin_overrides", qt::loader_services_overrides(server)}});
    http = *HttpClient::create(config);
  }

  // Serves `bytes` as a/b/<name>.jar, optionally with its published digest file.
  LoaderLibraryDownload entry(const std::string& name, const std::string& bytes, bool digest_file,
                              std::optional<std::string> sha1) {
    auto path = "/a/b/" + name + ".jar";
    server.serve(path, bytes);
    // Digest, two spaces, file name and newline: the digest has to be picked out of a longer line.
    if (digest_file) server.serve(path + ".sha1", sha1_hex(bytes) + "  " + name + ".jar\n");
    LoaderLibraryDownload e;
    e.url = "https://maven.fabricmc.net" + path;
    e.path = libs / "a" / "b" / (name + ".jar");
    // Independent of `digest_file`: this is the profile's own digest, while the served file stands
    // for the repository's.
    e.sha1 = std::move(sha1);
    e.entry_name = "a:" + name;
    return e;
  }

  Result<LibraryCompletion> fetch(LoaderLibraryDownload e) {
    return test::run_task(download_loader_library(http, std::move(e)));
  }

  bool no_part_files() const {
    // A refused download may leave no folder at all, and the directory iterator throws on a
    // missing one.
    if (!fs::exists(libs)) return true;
    for (const auto& f : fs::recursive_directory_iterator(libs))
      if (f.path().extension() == ".part") return false;
    return true;
  }
};

// A failed read gives "<missing>", which keeps an absent file apart from an empty one, whose
// content is "".
std::string content(const fs::path& p) { return read_file(p).value_or("<missing>"); }

}  // namespace

TEST(LoaderLibrary, PresentFilesCostNoRequest) {
  Maven m;
  auto bytes = qt::fake_bytes(3000, 1);
  auto with_digest = m.entry("one", bytes, true, sha1_hex(bytes));
  auto without = m.entry("two", bytes, true, std::nullopt);
  fs::create_directories(m.libs / "a" / "b");
  ASSERT_TRUE(write_file_atomic(with_digest.path, bytes));
  ASSERT_TRUE(write_file_atomic(without.path, ""));  // empty, but no digest to compare with

  auto r = m.fetch(with_digest);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->entry_name, "a:one");
  EXPECT_EQ(r->path, with_digest.path);
  EXPECT_TRUE(m.fetch(without));
  // Zero also covers the ".sha1" files: both entries serve one, yet a present file without a
  // profile digest is accepted without asking for it.
  EXPECT_EQ(m.server.request_count(), 0u);
  EXPECT_EQ(content(without.path), "");

  // A present file of another digest is fetched again and replaced.
  ASSERT_TRUE(write_file_atomic(with_digest.path, "stale"));
  EXPECT_TRUE(m.fetch(with_digest));
  EXPECT_EQ(content(with_digest.path), bytes);
  // One request is the jar alone; with a digest in the record the served ".sha1" is not fetched.
  EXPECT_EQ(m.server.request_count(), 1u);
  // An entry without an address is done at once.
  LoaderLibraryDownload no_url;
  no_url.path = m.libs / "nowhere.jar";
  EXPECT_TRUE(m.fetch(no_url));
  EXPECT_FALSE(fs::exists(no_url.path));
}

TEST(LoaderLibrary, DigestsFromTheProfileOrTheRepository) {
  Maven m;
  auto bytes = qt::fake_bytes(5000, 2);
  // Without a digest in the profile, the repository's ".sha1" decides.
  auto checked = m.entry("checked", bytes, true, std::nullopt);
  ASSERT_TRUE(m.fetch(checked));
  EXPECT_EQ(content(checked.path), bytes);
  EXPECT_EQ(m.server.count("/a/b/checked.jar.sha1"), 1u);

  auto spoiled = m.entry("spoiled", bytes, true, std::nullopt);
  // Spoils the jar only. The ".sha1" file still describes the good bytes, so the two disagree.
  m.server.inject("/a/b/spoiled.jar", Fault::wrong_bytes());
  auto bad = m.fetch(spoiled);
  ASSERT_FALSE(bad);
  EXPECT_EQ(display_app_error(bad.error()), "hash mismatch for " + spoiled.path.string());
  EXPECT_FALSE(fs::exists(spoiled.path));

  // A repository without digest files: taken as delivered.
  auto unlisted = m.entry("unlisted", bytes, false, std::nullopt);
  ASSERT_TRUE(m.fetch(unlisted));
  EXPECT_EQ(content(unlisted.path), bytes);

  // An upper-case digest never matches: the present file is fetched again, then refused.
  auto upper = m.entry("upper", bytes, false, std::nullopt);
  std::string up = sha1_hex(bytes);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (auto& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper.sha1 = up;
  fs::create_directories(upper.path.parent_path());
  ASSERT_TRUE(write_file_atomic(upper.path, bytes));
  auto refused = m.fetch(upper);
  ASSERT_FALSE(refused);
  // The bytes on disk and on the server are both right, so letter case alone causes this mismatch.
  EXPECT_EQ(refused.error().kind, ErrorKind::HashMismatch);
  EXPECT_TRUE(m.no_part_files());
}

TEST(LoaderLibrary, TransferFailuresLeaveNoPartFile) {
  Maven m;
  // The size is repeated as text in the expected "200000 bytes" message below; change both
  // together.
  auto bytes = qt::fake_bytes(200000, 3);
  auto missing = m.entry("missing", bytes, false, sha1_hex(bytes));
  m.server.inject("/a/b/missing.jar", Fault::status_code(404));
  auto r404 = m.fetch(missing);
  ASSERT_FALSE(r404);
  // The message names the loopback address, not maven.fabricmc.net, because the override applies
  // before the request.
  EXPECT_EQ(display_app_error(r404.error()),
            "http: HTTP status client error (404 Not Found) for url (" + m.server.url("/a/b/missing.jar") + ")");

  auto cut = m.entry("cut", bytes, false, sha1_hex(bytes));
  m.server.inject("/a/b/cut.jar", Fault::cut_off());
  auto rcut = m.fetch(cut);
  ASSERT_FALSE(rcut);
  // A broken transfer is reported as Http, not as a hash mismatch of the partial bytes.
  EXPECT_EQ(rcut.error().kind, ErrorKind::Http);
  EXPECT_FALSE(fs::exists(cut.path));

  auto server_error = m.entry("flaky", bytes, true, std::nullopt);
  m.server.inject("/a/b/flaky.jar.sha1", Fault::status_code(503));
  auto r503 = m.fetch(server_error);
  ASSERT_FALSE(r503);
  EXPECT_EQ(r503.error().kind, ErrorKind::Http);
  // The digest is asked for before the jar. A 503 there ends the download with the jar
  // unrequested, whereas a repository that merely has no digest file is accepted.
  EXPECT_EQ(m.server.count("/a/b/flaky.jar"), 0u);

  // A body without end stops at the declared size, with or without a length announced.
  for (bool announced : {false, true}) {
    auto endless = m.entry(announced ? "long" : "endless", bytes, false, sha1_hex(bytes));
    // The limit comes from this field: 5,000,000,000 bytes are on offer, and the download has to
    // give up past 200000.
    endless.size = bytes.size();
    m.server.inject(announced ? "/a/b/long.jar" : "/a/b/endless.jar",
                    Fault::huge_body(5ull * 1000 * 1000 * 1000, announced));
    auto r = m.fetch(endless);
    ASSERT_FALSE(r);
    EXPECT_NE(display_app_error(r.error()).find("the body is longer than the 200000 bytes expected for " +
                                                endless.path.string()),
              std::string::npos)
        << display_app_error(r.error());
    EXPECT_FALSE(fs::exists(endless.path));
  }
  EXPECT_TRUE(m.no_part_files());
}

TEST(LoaderLibrarySet, AllAtOnceInCompletionOrder) {
  Maven m;
  LibraryDownloadSet empty(m.http);
  // No value means that the set is exhausted, which is the signal the loops below break on.
  EXPECT_FALSE(test::run_task(empty.next_completion()));

  LibraryDownloadSet set(m.http);
  std::set<std::string> names;
  for (int i = 0; i < 6; ++i) {
    // Size and seed differ per library, so a body delivered to the wrong entry would fail its
    // digest.
    auto bytes = qt::fake_bytes(10000 + i, 10 + i);
    auto name = "lib" + std::to_string(i);
    names.insert("a:" + name);
    set.push(m.entry(name, bytes, false, sha1_hex(bytes)));
    // The first is held back, so it finishes last although it was pushed first.
    if (i == 0) m.server.inject("/a/b/lib0.jar", Fault::delay_by(std::chrono::milliseconds(400)));
  }
  // This is also why a fault injected after `push` still takes effect.
  EXPECT_EQ(m.server.request_count(), 0u) << "nothing starts before the first wait";
  std::vector<std::string> order;
  // The coroutine reaches its captures through the temporary closure, which lives until the end of
  // this statement, so the task has to finish inside it.
  test::run_task([&]() -> Task<void> {
    for (;;) {
      auto next = co_await set.next_completion();
      // Two layers: an empty optional ends the set, while a filled one may still hold a library's
      // error.
      if (!next) break;
      EXPECT_TRUE(*next);
      if (*next) order.push_back((*next)->entry_name);
    }
  }());
  ASSERT_EQ(order.size(), 6u);
  // Run one after another, lib0 would come first. It comes last if the other five finish within
  // its 400 ms delay.
  EXPECT_EQ(order.back(), "a:lib0");
  // Together with the count of six, this rules out both lost and repeated libraries.
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), names);
}

TEST(LoaderLibrarySet, FirstFailureEndsTheSet) {
  Maven m;
  LibraryDownloadSet set(m.http);
  for (int i = 0; i < 4; ++i) {
    auto bytes = qt::fake_bytes(20000, 20 + i);
    set.push(m.entry("f" + std::to_string(i), bytes, false, sha1_hex(bytes)));
  }
  m.server.inject("/a/b/f2.jar", Fault::status_code(500));
  auto error = test::run_task([&]() -> Task<std::optional<AppError>> {
    for (;;) {
      auto next = co_await set.next_completion();
      if (!next) break;
      if (!*next) {
        auto e = next->error();
        // The loop stops with other downloads possibly unfinished, so the set is settled before
        // the test looks for part files.
        co_await set.settle();
        co_return e;
      }
    }
    // Reached when the set ends without a failure; the assertion on `error` then fails the test.
    co_return std::nullopt;
  }());
  ASSERT_TRUE(error);
  EXPECT_EQ(display_app_error(*error),
            "http: HTTP status server error (500 Internal Server Error) for url (" + m.server.url("/a/b/f2.jar") + ")");
  EXPECT_TRUE(m.no_part_files());
}
