// Verified downloads against a loopback server: present files, digests, temporary files, faults,
// shared targets and bounded batches.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "core/download.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::run_task;
using testing::FakeServer;
using testing::Fault;

constexpr std::string_view kObjects = "https://resources.download.minecraft.net";

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

bool has_part_files(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".part") return true;
  return false;
}

struct Fixture {
  test::TempDir dir;
  FakeServer server;
  std::shared_ptr<HttpClient> http = make_client({});

  std::shared_ptr<HttpClient> make_client(std::function<void(HttpClientConfig&)> tweak) {
    HttpClientConfig cfg;
    cfg.origin_overrides[std::string(kObjects)] = server.origin();
    if (tweak) tweak(cfg);
    return *HttpClient::create(std::move(cfg));
  }

  // Serves `bytes` at /<name> and returns the real-origin URL.
  std::string publish(const std::string& name, const std::string& bytes) {
    server.serve("/" + name, bytes);
    return std::string(kObjects) + "/" + name;
  }
};

TEST(PartPath, ReplacesOnlyTheLastExtensionAndCarriesTheToken) {
  EXPECT_EQ(part_path("v/1.21.4/1.21.4.jar", "t1"), fs::path("v/1.21.4/1.21.4.t1.part"));
  EXPECT_EQ(part_path("a/archive.tar.gz", "t1"), fs::path("a/archive.tar.t1.part"));
  EXPECT_EQ(part_path("objects/ab/abcdef", "t1"), fs::path("objects/ab/abcdef.t1.part"));
  EXPECT_EQ(part_path("x/.hidden", "t1"), fs::path("x/.hidden.t1.part"));
  // Only the file's own extension goes, as replace_extension() takes it.
  EXPECT_EQ(part_path("a.b/c", "t1"), fs::path("a.b/c.t1.part"));
  EXPECT_EQ(part_path("x/a.", "t1"), fs::path("x/a.t1.part"));
  EXPECT_EQ(part_path("x/..", "t1"), fs::path("x/...t1.part"));
  EXPECT_NE(unique_part_token(), unique_part_token());
}

TEST(Download, FetchesIntoPlaceAndLeavesNoTemporaryFile) {
  // Written whole at the end, and written piece by piece while it arrives.
  for (std::size_t size : {std::size_t{100 * 1024}, std::size_t{5 * 1024 * 1024 + 3}}) {
    Fixture f;
    std::string bytes = testing::fake_bytes(size, 1);
    auto url = f.publish("obj", bytes);
    auto dest = f.dir / "deep/er/obj.bin";
    auto r = run_task(download_to_part(*f.http, url, dest, sha1_hex(bytes)));
    ASSERT_TRUE(r) << display_app_error(r.error());
    EXPECT_EQ(read_all(dest), bytes);
    EXPECT_FALSE(has_part_files(f.dir.path()));
    EXPECT_EQ(f.server.count("/obj"), 1u);
  }
}

// A start removes files named like temporary ones, so none is ever finished under such a name.
TEST(Download, NoFileIsFinishedUnderATemporaryFilesName) {
  for (std::string name : {"x.0123456789ab-1.part", ".x.jar.tmp-0123456789ab"}) {
    Fixture f;
    auto url = f.publish("obj", "body");
    auto dest = f.dir / "mods" / name;
    auto r = run_task(download_to_part(*f.http, url, dest, std::nullopt));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(display_app_error(r.error()), "io: " + name + " is named like a temporary file and is not written");
    EXPECT_TRUE(fs::is_empty(f.dir / "mods")) << name;
  }
}

TEST(Download, APresentFileWithTheRightDigestMakesNoRequest) {
  Fixture f;
  std::string bytes = "the content";
  auto url = f.publish("obj", "something else entirely");
  auto dest = f.dir / "obj.bin";
  write_all(dest, bytes);

  EXPECT_TRUE(run_task(download_to_part(*f.http, url, dest, sha1_hex(bytes))));
  // The size test fails (wrong expected size), the digest test passes.
  EXPECT_TRUE(run_task(ensure_downloaded(*f.http, url, dest, sha1_hex(bytes), bytes.size() + 1)));
  // Without a digest a present file is kept as it is.
  EXPECT_TRUE(run_task(download_to_part(*f.http, url, dest, std::nullopt)));
  EXPECT_EQ(f.server.request_count(), 0u);
  EXPECT_EQ(read_all(dest), bytes);
}

TEST(Download, ThePresentFileOfTheExpectedSizeIsTrustedOnlyByEnsureDownloaded) {
  Fixture f;
  std::string good = "good bytes!";
  std::string stale = "stale data!";  // same length
  auto url = f.publish("obj", good);
  auto dest = f.dir / "obj.bin";
  write_all(dest, stale);

  EXPECT_TRUE(run_task(ensure_downloaded(*f.http, url, dest, sha1_hex(good), good.size())));
  EXPECT_EQ(read_all(dest), stale);
  EXPECT_EQ(f.server.request_count(), 0u);

  EXPECT_TRUE(run_task(download_to_part(*f.http, url, dest, sha1_hex(good))));
  EXPECT_EQ(read_all(dest), good);
  EXPECT_EQ(f.server.request_count(), 1u);
}

TEST(Download, AWrongBodyIsAHashMismatchAndChangesNothing) {
  Fixture f;
  std::string good = testing::fake_bytes(10000, 2);
  auto url = f.publish("obj", good);
  f.server.inject("/obj", Fault::wrong_bytes());
  auto dest = f.dir / "obj.bin";
  auto fresh = f.dir / "fresh.bin";
  write_all(dest, "old content that must stay");

  auto r = run_task(download_to_part(*f.http, url, dest, sha1_hex(good)));
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "hash mismatch for " + path_to_utf8(dest));
  EXPECT_EQ(read_all(dest), "old content that must stay");

  auto r2 = run_task(download_to_part(*f.http, url, fresh, sha1_hex(good)));
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().kind, ErrorKind::HashMismatch);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(has_part_files(f.dir.path()));
}

TEST(Download, TheDigestIsComparedExactly) {
  Fixture f;
  std::string bytes = "abc";
  auto url = f.publish("obj", bytes);
  std::string upper = sha1_hex(bytes);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& expected : {upper, std::string(), sha1_hex(bytes) + " "}) {
    auto dest = f.dir / "obj.bin";
    auto r = run_task(download_to_part(*f.http, url, dest, expected));
    ASSERT_FALSE(r) << "expected `" << expected << "`";
    EXPECT_EQ(r.error().kind, ErrorKind::HashMismatch);
    EXPECT_FALSE(fs::exists(dest));
  }
}

TEST(Download, AStatusErrorIsHttpAndCreatesNoTemporaryFile) {
  Fixture f;
  auto dest = f.dir / "sub/dir/missing.jar";
  auto r = run_task(download_to_part(*f.http, std::string(kObjects) + "/missing", dest, "0"));
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()),
            "http: HTTP status client error (404 Not Found) for url (" + f.server.url("/missing") + ")");
  EXPECT_TRUE(fs::is_directory(dest.parent_path()));
  EXPECT_TRUE(fs::is_empty(dest.parent_path()));

  f.publish("busy", "x");
  f.server.inject("/busy", Fault::status_code(503));
  auto r2 = run_task(ensure_downloaded(*f.http, std::string(kObjects) + "/busy", dest, sha1_hex("x"), 1));
  ASSERT_FALSE(r2);
  EXPECT_NE(display_app_error(r2.error()).find("503 Service Unavailable"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dest.parent_path()));
}

TEST(Download, ABrokenOrStalledTransferLeavesNoHalfFileAndKeepsTheOldOne) {
  Fixture f;
  auto http = f.make_client([](HttpClientConfig& c) { c.low_speed_time = std::chrono::seconds(2); });
  std::string big = testing::fake_bytes(512 * 1024, 3);
  auto cut_url = f.publish("cut", big);
  auto stall_url = f.publish("stall", big.substr(0, 1024));
  f.server.inject("/cut", Fault::cut_off());
  f.server.inject("/stall", Fault::stall());
  auto dest = f.dir / "obj.bin";
  write_all(dest, "previous");

  for (const auto& url : {cut_url, stall_url}) {
    auto r = run_task(download_to_part(*http, url, dest, sha1_hex(big)));
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().kind, ErrorKind::Http) << display_app_error(r.error());
    EXPECT_EQ(read_all(dest), "previous");
    EXPECT_FALSE(has_part_files(f.dir.path())) << url;
  }
}

TEST(Download, RedirectBodiesAreNotPartOfTheFile) {
  Fixture f;
  std::string bytes = testing::fake_bytes(3000, 4);
  auto url = f.publish("moved", bytes);
  f.server.inject("/moved", Fault::redirect_chain(3));
  auto dest = f.dir / "moved.bin";
  auto r = run_task(download_to_part(*f.http, url, dest, sha1_hex(bytes)));
  ASSERT_TRUE(r) << display_app_error(r.error());
  EXPECT_EQ(read_all(dest), bytes);
  EXPECT_EQ(f.server.count("/moved"), 4u);
}

TEST(Download, AnEmptyBodyGivesAnEmptyFile) {
  Fixture f;
  auto url = f.publish("empty", "");
  auto dest = f.dir / "empty.txt";
  ASSERT_TRUE(run_task(download_to_part(*f.http, url, dest, sha1_hex(""))));
  EXPECT_TRUE(fs::exists(dest));
  EXPECT_EQ(fs::file_size(dest), 0u);
}

TEST(Download, AnUnwritableDestinationIsIo) {
  Fixture f;
  auto url = f.publish("obj", "x");
  write_all(f.dir / "file", "not a folder");
  auto r = run_task(download_to_part(*f.http, url, f.dir / "file" / "obj.bin", sha1_hex("x")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_EQ(f.server.request_count(), 0u);
}

// Runs several downloads at once and waits for all of them.
std::vector<Status> run_all(std::vector<Task<Status>> tasks) {
  std::vector<std::future<Status>> futures;
  for (auto& t : tasks) {
    auto p = std::make_shared<std::promise<Status>>();
    futures.push_back(p->get_future());
    asio::co_spawn(Runtime::shared().io(), std::move(t),
                   [p](std::exception_ptr, Status s) { p->set_value(std::move(s)); });
  }
  std::vector<Status> out;
  for (auto& fu : futures) out.push_back(fu.get());
  return out;
}

TEST(Download, ConcurrentCallsForOneTargetShareOneTransfer) {
  Fixture f;
  std::string bytes = testing::fake_bytes(40000, 5);
  auto url = f.publish("shared", bytes);
  // Held back, so every call is waiting while the first transfer runs.
  f.server.inject("/shared", Fault::delay_by(std::chrono::milliseconds(300)));
  auto dest = f.dir / "shared.bin";

  std::vector<Task<Status>> tasks;
  for (int i = 0; i < 4; ++i) tasks.push_back(download_to_part(*f.http, url, dest, sha1_hex(bytes)));
  tasks.push_back(ensure_downloaded(*f.http, url, dest, sha1_hex(bytes), bytes.size()));
  for (const auto& r : run_all(std::move(tasks))) EXPECT_TRUE(r) << display_app_error(r.error());
  EXPECT_EQ(f.server.count("/shared"), 1u);
  EXPECT_EQ(read_all(dest), bytes);
}

TEST(DownloadMany, KeepsToItsLimitAndFetchesEverything) {
  Fixture f;
  std::vector<DownloadItem> items;
  std::vector<std::string> contents;
  for (int i = 0; i < 48; ++i) {
    auto bytes = testing::fake_bytes(4096 + i * 100, 100 + i);
    auto name = "o" + std::to_string(i);
    f.publish(name, bytes);
    // Each answer held back a little, so the transfers overlap.
    f.server.inject("/" + name, Fault::delay_by(std::chrono::milliseconds(40)));
    items.push_back({std::string(kObjects) + "/" + name, f.dir / "objects" / name, sha1_hex(bytes), bytes.size()});
    contents.push_back(std::move(bytes));
  }
  std::vector<std::size_t> seen;
  auto r = run_task(download_many(*f.http, items, 16, [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 48u);
    seen.push_back(done);
  }));
  ASSERT_TRUE(r) << display_app_error(r.error());
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(read_all(items[i].destination), contents[i]);
  EXPECT_EQ(seen.size(), 48u);
  EXPECT_EQ(seen.back(), 48u);
  EXPECT_LE(f.server.peak_concurrency(), 16u);
  EXPECT_GT(f.server.peak_concurrency(), 1u);
  EXPECT_LE(f.server.connection_count(), 16u);
}

TEST(DownloadMany, TwoPoolsWantingTheSameFilesFetchEachOnce) {
  Fixture f;
  std::vector<DownloadItem> items;
  std::vector<std::string> contents;
  for (int i = 0; i < 40; ++i) {
    auto bytes = testing::fake_bytes(2000 + i, 500 + i);
    auto name = "s" + std::to_string(i);
    f.publish(name, bytes);
    // Held back, so the second pool finds each file still being fetched by the first.
    f.server.inject("/" + name, Fault::delay_by(std::chrono::milliseconds(30)));
    items.push_back({std::string(kObjects) + "/" + name, f.dir / "objects" / name, sha1_hex(bytes), bytes.size()});
    contents.push_back(std::move(bytes));
  }
  std::vector<Task<Status>> pools;
  pools.push_back(download_many(*f.http, items, 40));
  pools.push_back(download_many(*f.http, items, 40));
  for (const auto& r : run_all(std::move(pools))) EXPECT_TRUE(r) << display_app_error(r.error());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(f.server.count("/s" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(read_all(items[i].destination), contents[i]);
  }
  EXPECT_FALSE(has_part_files(f.dir.path()));
}

TEST(DownloadMany, TheFirstFailureStopsTheBatch) {
  Fixture f;
  std::vector<DownloadItem> items;
  for (int i = 0; i < 300; ++i) {
    auto bytes = testing::fake_bytes(1000, 300 + i);
    auto name = "o" + std::to_string(i);
    f.publish(name, bytes);
    if (i == 150) f.server.inject("/" + name, Fault::wrong_bytes());
    // The later items answer only after a pause, so the failure is in before any of them ends and
    // could make room for another; without it a busy machine can let them all run past it.
    if (i > 150) f.server.inject("/" + name, Fault::delay_by(std::chrono::seconds(1)));
    items.push_back({std::string(kObjects) + "/" + name, f.dir / name, sha1_hex(bytes), std::nullopt});
  }
  auto r = run_task(download_many(*f.http, items, 16));
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "hash mismatch for " + path_to_utf8(items[150].destination));
  EXPECT_LT(f.server.request_count(), items.size());
  EXPECT_FALSE(has_part_files(f.dir.path()));
}

// With a cancel signal a pool does not wait for its transfers: a cancel, or its own first failure,
// ends them in the middle of their bodies and leaves no temporary file, while a download of the
// same lanes beside them goes on and finishes.
TEST(DownloadMany, ACancelEndsItsPoolAtOnceAndNothingElse) {
  Fixture f;
  // Without the cancel the stalled bodies would hold the pool until the server gives up (two
  // minutes); no low-speed limit ends them sooner.
  auto http = f.make_client([](HttpClientConfig& c) { c.low_speed_time = std::chrono::seconds(3600); });
  auto stalled_items = [&](const std::string& folder) {
    std::vector<DownloadItem> items;
    for (int i = 0; i < 4; ++i) {
      auto bytes = testing::fake_bytes(400000, i);
      auto name = folder + std::to_string(i);
      f.publish(name, bytes);
      f.server.inject("/" + name, Fault::stall());
      items.push_back({std::string(kObjects) + "/" + name, f.dir / folder / name, sha1_hex(bytes), bytes.size()});
    }
    return items;
  };
  auto start_pool = [&](std::vector<DownloadItem> items, CancelSignalPtr cancel) {
    return std::async(std::launch::async, [&http, items = std::move(items), cancel]() mutable {
      std::size_t pos = 0;
      return run_task(run_download_pool(
          *http, 8,
          [&]() -> Result<std::optional<DownloadItem>> {
            if (pos == items.size()) return std::optional<DownloadItem>{};
            return std::optional<DownloadItem>(items[pos++]);
          },
          [](std::size_t) {}, nullptr, cancel));
    });
  };
  auto count_parts = [&](const fs::path& dir) {
    std::size_t n = 0;
    if (fs::exists(dir))
      for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".part";
    return n;
  };

  // Another download on the same lanes, answered once the pool has ended.
  auto other = testing::fake_bytes(100000, 99);
  std::promise<void> pool_ended;
  auto go_on = pool_ended.get_future().share();
  f.server.route("GET", "/other", [&, go_on](const auto&) {
    go_on.wait_for(std::chrono::seconds(20));
    return testing::FakeResponse::bytes(other);
  });
  auto beside = std::async(std::launch::async, [&] {
    return run_task(
        download_to_part(*http, std::string(kObjects) + "/other", f.dir / "other" / "o.bin", sha1_hex(other)));
  });

  auto cancel = std::make_shared<CancelSignal>();
  auto pool = start_pool(stalled_items("cancelled"), cancel);
  // Every transfer is under way, half its body in its temporary file.
  for (int i = 0; i < 200 && count_parts(f.dir / "cancelled") < 4; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(count_parts(f.dir / "cancelled"), 4u);
  EXPECT_TRUE(cancel->cancel());
  auto r = pool.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(display_app_error(r.error()), "download cancelled");
  EXPECT_EQ(count_parts(f.dir / "cancelled"), 0u);

  // Its own first failure ends it the same way, and is its result.
  auto items = stalled_items("failing");
  f.server.route("GET", "/gone", [&](const auto&) {
    for (int i = 0; i < 200 && count_parts(f.dir / "failing") < 4; ++i) std::this_thread::sleep_for(50ms);
    return testing::FakeResponse::text("gone", 404);
  });
  items.push_back({std::string(kObjects) + "/gone", f.dir / "failing" / "gone", sha1_hex("gone"), 4});
  r = start_pool(std::move(items), std::make_shared<CancelSignal>()).get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(display_app_error(r.error()).starts_with("http: HTTP status client error (404 Not Found)"))
      << display_app_error(r.error());
  EXPECT_EQ(count_parts(f.dir / "failing"), 0u);

  pool_ended.set_value();
  auto fetched = beside.get();
  ASSERT_TRUE(fetched) << display_app_error(fetched.error());
  EXPECT_EQ(read_all(f.dir / "other" / "o.bin"), other);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST(Download, ABodyLongerThanTheDeclaredSizeStopsAtOnceNamingTheFile) {
  Fixture f;
  std::string bytes = testing::fake_bytes(200 * 1024, 6);
  auto announced = f.publish("announced", bytes);
  auto chunked = f.publish("chunked", "");
  // 5 GB without a length: only the declared size may arrive before the transfer ends.
  f.server.inject("/chunked", Fault::huge_body(5ull * 1000 * 1000 * 1000, false));
  for (const auto& url : {announced, chunked}) {
    auto dest = f.dir / "obj.bin";
    auto r = run_task(ensure_downloaded(*f.http, url, dest, sha1_hex(bytes), 1000));
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().kind, ErrorKind::Http);
    EXPECT_NE(display_app_error(r.error()).find("longer than the 1000 bytes expected for " + path_to_utf8(dest)),
              std::string::npos)
        << display_app_error(r.error());
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(has_part_files(f.dir.path())) << url;
  }
}

TEST(Download, EveryTransferToDiskHasABound) {
  Fixture f;
  auto endless = f.publish("endless", "");
  auto announced = f.publish("announced", "");
  f.server.inject("/endless", Fault::huge_body(5ull * 1000 * 1000 * 1000, false));
  f.server.inject("/announced", Fault::huge_body(5ull * 1000 * 1000 * 1000, true));
  // A replacing download bounded by its caller.
  auto dest = f.dir / "pack.zip";
  auto r = run_task(download_replacing(*f.http, endless, dest, part_path(dest), std::nullopt, 100'000));
  ASSERT_FALSE(r);
  EXPECT_NE(display_app_error(r.error()).find("longer than the 100000 bytes expected for " + path_to_utf8(dest)),
            std::string::npos)
      << display_app_error(r.error());
  // No limit of the caller's own: the engine's cap, which an announced 5 GB passes before any byte.
  std::uint64_t taken = 0;
  FileFetchOptions options;
  options.on_progress = [&taken](std::uint64_t received, std::uint64_t) { taken = received; };
  auto raw = run_task(f.http->fetch_to_file(announced, f.dir / "raw.bin", std::move(options)));
  ASSERT_FALSE(raw);
  EXPECT_NE(display_app_error(raw.error()).find("longer than the " + std::to_string(kMaxFileTransferBytes) + " bytes"),
            std::string::npos)
      << display_app_error(raw.error());
  EXPECT_EQ(taken, 0u);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(f.dir / "raw.bin"));
  EXPECT_FALSE(has_part_files(f.dir.path()));
}

TEST(HttpBodyLimit, ABodyKeptInMemoryHasACap) {
  Fixture f;
  auto http = f.make_client([](HttpClientConfig& c) { c.max_body_bytes = 1000; });
  auto small = f.publish("small", std::string(1000, 'a'));
  auto large = f.publish("large", std::string(1001, 'a'));
  auto endless = f.publish("endless", "");
  f.server.inject("/endless", Fault::huge_body(5ull * 1000 * 1000 * 1000, false));
  auto ok = run_task(http->get(small));
  ASSERT_TRUE(ok) << display_app_error(ok.error());
  EXPECT_EQ(ok->body.size(), 1000u);
  for (const auto& url : {large, endless}) {
    auto r = run_task(http->get(url));
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(display_app_error(r.error()), "http: error reading response body for url (" +
                                                f.server.url(url.substr(kObjects.size())) +
                                                "): the body is longer than the limit of 1000 bytes");
  }
}

}  // namespace
}  // namespace quarn
