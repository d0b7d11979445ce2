// The self-update against a loopback download server: the version comparison, the update check,
// every refusal of the download with its text (the running program untouched, no download left
// behind), the swap, and the cleanup of the old program.

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "core/process.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "updater/cleanup.hpp"
#include "updater/update.hpp"
#include "updater/version.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::FakeServer;
using testing::Fault;

constexpr const char* kServer = "https://downloads.quarn.test";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A program file of this system, padded to `size` bytes.
std::string program_bytes(std::size_t size) {
  std::string magic = platform::native_executable_kind == ExecutableKind::Elf ? std::string(
                                                                                    "\x7f"
                                                                                    "ELF\x02\x01\x01",
                                                                                    7)
                                                                              : std::string("MZ\x90\x00", 4);
  std::string out = magic;
  out.resize(size, '\0');
  for (std::size_t i = magic.size(); i < size; i += 4099) out[i] = static_cast<char>(i % 251);
  return out;
}

Json manifest(const std::string& sha1, const std::string& path = "/builds/quarn-launcher") {
  Json m{{"version", "0.18.0"}, {"url", std::string(kServer) + "/builds/quarn-launcher.exe"}, {"notes", "Neu"}};
  std::string key_url = platform::update_manifest_keys.url;
  std::string key_sha1 = platform::update_manifest_keys.sha1;
  m[key_url] = std::string(kServer) + path;
  m[key_sha1] = sha1;
  return m;
}

TEST(Updater, VersionComparison) {
  struct Row {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const Row rows[] = {
      {"0.17.3", "0.17.3", false},
      {"0.17.3.0", "0.17.3", false},
      {"0.17.10", "0.17.3", true},
      {"0.17", "0.17.3", false},
      {"0.18.0-beta", "0.17.3", true},
      {"v1.0.0", "0.17.3", false},
      {" 0.18.0", "0.17.3", true},
      {"+1.0", "0.17.3", true},
      {"1..2", "1.1", true},
      {"4294967296.0", "0.0.1", false},
      {"4294967295", "4294967294", true},
      {"", "0.17.3", false},
      {"", "", false},
      {"0.17.4", "0.17.3", true},
      {"-1.0", "0.0", false},
      {"00.18", "0.17.9", true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(is_newer_version(r.candidate, r.current), r.newer) << r.candidate << " vs " << r.current;
}

struct Site {
  test::TempDir dir;
  FakeServer server;
  std::shared_ptr<HttpClient> http;
  fs::path target = dir / "app" / "quarn-launcher";
  fs::path temp = update_temp_file(target);
  std::uint64_t max_bytes = kMaxUpdateBytes;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> events;
  std::mutex events_m;

  Site() {
    HttpClientConfig config;
    config.origin_overrides[kServer] = server.origin();
    // A download that stalls is given up after two seconds, not a minute.
    config.low_speed_time = std::chrono::seconds(2);
    http = *HttpClient::create(std::move(config));
    write(target, "the running launcher");
  }

  void offer(const std::string& body, std::optional<std::string> sha1, Json extra = Json::object()) {
    Json m = manifest(sha1.value_or(""));
    if (!sha1) m.erase(std::string(platform::update_manifest_keys.sha1));
    for (auto& [k, v] : extra.items()) m[k] = v;
    server.serve("/launcher-version.json", to_compact(m), "application/json");
    server.serve("/builds/quarn-launcher", body);
  }

  Status update() {
    UpdateSteps steps;
    steps.download_server = kServer;
    steps.target = target;
    steps.temp_file = temp;
    steps.max_bytes = max_bytes;
    steps.on_progress = [this](std::uint64_t r, std::uint64_t t) {
      std::lock_guard lk(events_m);
      events.emplace_back(r, t);
    };
    return test::run_task(download_and_swap(*http, std::move(steps)));
  }

  std::string error_of(const Status& s) { return s ? "" : display_app_error(s.error()); }
};

TEST(Updater, RefusedDownloadsChangeNothingAndLeaveNoFile) {
  const std::string good = program_bytes(1'200'000);
  struct Row {
    const char* name;
    std::string body;
    std::optional<std::string> sha1;
    std::optional<Fault> fault;
    std::string expected;
  };
  const std::string small = program_bytes(999'999);
  std::string zip = "PK\x03\x04" + std::string(1'000'000, 'z');
  std::string html = "<!DOCTYPE html><html>" + std::string(1'000'000, ' ') + "</html>";
  const std::vector<Row> rows = {
      {"too small", small, sha1_hex(small), std::nullopt,
       "Download zu klein (999999 bytes) — abgebrochen, nichts geändert"},
      {"a zip archive", zip, sha1_hex(zip), std::nullopt,
       "Download ist keine gültige Programmdatei (Magic-Bytes) — abgebrochen"},
      {"an html page", html, sha1_hex(html), std::nullopt,
       "Download ist keine gültige Programmdatei (Magic-Bytes) — abgebrochen"},
      {"wrong digest", good, "ABCDEF0123456789ABCDEF0123456789ABCDEF01 ", std::nullopt,
       "Prüfsumme stimmt nicht (erwartet ABCDEF0123456789ABCDEF0123456789ABCDEF01 , bekommen " + sha1_hex(good) +
           ") — abgebrochen, nichts geändert"},
      {"no digest", good, std::nullopt, std::nullopt,
       "Keine Prüfsumme im Update angegeben — abgebrochen, nichts geändert"},
      {"broken off after 1,000,000 of 2,000,000 bytes", program_bytes(2'000'000), sha1_hex(program_bytes(2'000'000)),
       Fault::cut_off(), "Download unvollständig (1000000/2000000 bytes)"},
      {"broken off below the minimum", program_bytes(1'500'000), sha1_hex(program_bytes(1'500'000)), Fault::cut_off(),
       "Download zu klein (750000 bytes) — abgebrochen, nichts geändert"},
      {"stalled after 2048 of 4096 bytes", program_bytes(4096), sha1_hex(program_bytes(4096)), Fault::stall(),
       "Download stockt (2048/4096 bytes): seit 2 Sekunden kommt kaum noch etwas an — abgebrochen, nichts geändert"},
      {"not found", good, sha1_hex(good), Fault::status_code(404),
       "http: HTTP status client error (404 Not Found) for url ("},
  };
  for (const auto& row : rows) {
    Site site;
    site.offer(row.body, row.sha1);
    if (row.fault) site.server.inject("/builds/quarn-launcher", *row.fault);
    auto text = site.error_of(site.update());
    EXPECT_TRUE(text.starts_with(row.expected)) << row.name << ": " << text;
    EXPECT_EQ(read(site.target), "the running launcher") << row.name;
    EXPECT_FALSE(fs::exists(site.temp)) << row.name;
    EXPECT_FALSE(fs::exists(old_file_for(site.target))) << row.name;
  }
}

TEST(Updater, ADigestInCapitalsWithALineBreakSwapsTheProgram) {
  Site site;
  const std::string body = program_bytes(1'000'000);  // exactly the minimum
  std::string sha1 = sha1_hex(body);
  for (auto& c : sha1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  site.offer(body, sha1 + "\n");
  write(old_file_for(site.target), "a leftover of an earlier update");

  ASSERT_TRUE(site.update()) << site.error_of(site.update());
  EXPECT_EQ(read(site.target), body);
  EXPECT_EQ(read(old_file_for(site.target)), "the running launcher");
  EXPECT_EQ(old_file_for(site.target).filename(), "quarn-launcher.old");
  EXPECT_FALSE(fs::exists(site.temp));
  auto perms = fs::status(site.target).permissions();
  if (platform::native_executable_kind == ExecutableKind::Elf) {
    EXPECT_EQ(perms & fs::perms::all, fs::perms(0755));
  }
  ASSERT_GE(site.events.size(), 2u);
  EXPECT_EQ(site.events.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
  EXPECT_EQ(site.events.back(), std::make_pair(std::uint64_t{1'000'000}, std::uint64_t{1'000'000}));
  for (std::size_t i = 1; i < site.events.size(); ++i) EXPECT_LE(site.events[i - 1].first, site.events[i].first);
}

TEST(Updater, AnUnwritableTargetFolderIsRefusedBeforeAnyDownload) {
  Site site;
  site.offer(program_bytes(1'000'000), "x");
  site.target = site.dir / "missing-folder" / "quarn-launcher";
  auto refused = site.update();
  EXPECT_EQ(site.error_of(refused), "Update-Ziel nicht schreibbar: " + path_to_utf8(site.target) +
                                        " — bei AppImage $APPIMAGE prüfen; bei /usr/bin Paketmanager nutzen");
  // Beside the text, why, for the update pill: the folder is not there.
  ASSERT_FALSE(refused);
  EXPECT_EQ(failure_to_json(refused.error()),
            (Json{{"kind", "file_not_found"}, {"path", path_to_utf8(site.target.parent_path())}}));
  EXPECT_EQ(site.server.count("/builds/quarn-launcher"), 0u);
}

TEST(Updater, ASecondUpdateWhileOneRunsIsRefused) {
  Site site;
  const std::string body = program_bytes(1'000'000);
  site.offer(body, sha1_hex(body));
  site.server.inject("/builds/quarn-launcher", Fault::delay_by(std::chrono::milliseconds(800)), 1);
  std::optional<Status> first;
  std::thread t([&] { first = site.update(); });
  for (int i = 0; i < 200 && site.server.count("/builds/quarn-launcher") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(site.error_of(site.update()), "Es läuft bereits ein Update");
  t.join();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(read(site.target), body);
}

TEST(Updater, CheckReportsTheOfferOrThatNoSourceIsSet) {
  test::CommandHarness none;
  EXPECT_EQ(none.error("check_update"), "no update source is configured");
  EXPECT_EQ(none.error("apply_update", R"({"url":"https://x"})"), "no update source is configured");

  FakeServer server;
  Json config{{"origin_overrides", {{kServer, server.origin()}}}, {"download_server", std::string(kServer) + "/"}};
  test::CommandHarness h({{"launcher-config.json", to_compact(config)}});
  // Offered only when the file names a download for this system with its digest: one that
  // cannot be installed here is no update.
  const std::string url_key = platform::update_manifest_keys.url, sha1_key = platform::update_manifest_keys.sha1;
  const bool windows = url_key == "url";
  struct Offer {
    const char* name;
    Json extra;
    bool available;
  };
  const Offer offers[] = {
      {"only the Windows download", Json{{"sha1", std::string(40, 'a')}}, windows},
      {"this system's download without a digest",
       Json{{url_key, "https://downloads.quarn.test/q"}, {sha1_key, nullptr}}, false},
      {"this system's download with its digest",
       Json{{url_key, "https://downloads.quarn.test/q"}, {sha1_key, std::string(40, 'a')}}, true},
  };
  for (const auto& offer : offers) {
    Json m{{"version", "0.18.0"}, {"url", "https://downloads.quarn.test/q.exe"}, {"extra", {1}}};
    for (auto& [k, v] : offer.extra.items()) m[k] = v;
    server.serve("/launcher-version.json", to_compact(m));
    Json expected{{"current_version", "0.17.3"},
                  {"latest_version", "0.18.0"},
                  {"download_url", m["url"]},
                  {"notes", nullptr},
                  {"update_available", offer.available}};
    EXPECT_EQ(h.ok("check_update"), expected) << offer.name;
  }
  server.serve("/launcher-version.json", R"({"version":"0.17.3","url":"u","notes":"Fixes"})");
  EXPECT_EQ(h.ok("check_update")["update_available"], false);
  EXPECT_EQ(h.ok("check_update")["notes"], "Fixes");
  for (const char* broken : {R"({"version":"0.18.0"})", R"({"version":"0.18.0","url":"a","url":"b"})",
                             R"({"version":18,"url":"a"})", "not json"}) {
    server.serve("/launcher-version.json", broken);
    EXPECT_TRUE(h.error("check_update").starts_with("http: error decoding response body for url (")) << broken;
  }
  server.inject("/launcher-version.json", Fault::status_code(503), 1);
  EXPECT_TRUE(h.error("check_update").starts_with("http: HTTP status server error (503 Service Unavailable)"));
}

TEST(Updater, TargetAndOldFileNames) {
  test::TempDir dir;
  auto appimage = dir / "Quarn.AppImage";
  write(appimage, "image");
  ::setenv("APPIMAGE", appimage.c_str(), 1);
  EXPECT_EQ(update_target(), appimage);
  auto candidates = old_exe_candidates();
  EXPECT_NE(std::find(candidates.begin(), candidates.end(), dir / "Quarn.AppImage.old"), candidates.end());
  ::setenv("APPIMAGE", (dir / "absent").c_str(), 1);
  EXPECT_EQ(update_target(), platform::running_executable());
  ::unsetenv("APPIMAGE");
  EXPECT_EQ(old_exe_candidates(), std::vector<fs::path>{old_file_for(*platform::running_executable())});
  EXPECT_EQ(old_file_for("/opt/q/quarn-launcher.exe"), fs::path("/opt/q/quarn-launcher.exe.old"));
  EXPECT_TRUE(has_executable_magic(ExecutableKind::DebArchive, "!<arch>\ndebian"));
  EXPECT_FALSE(has_executable_magic(ExecutableKind::Elf,
                                    "\x7f"
                                    "EL"));
  EXPECT_TRUE(has_executable_magic(ExecutableKind::WindowsExe, "MZ"));
}

TEST(Updater, TheOldProgramIsRemovedOrGivenUpOnQuietly) {
  test::TempDir dir;
  auto old = dir / "quarn-launcher.old";
  write(old, "old");
  remove_old_exe_retrying(old, 3, std::chrono::milliseconds(1));
  EXPECT_FALSE(fs::exists(old));
  // A folder with content cannot be deleted as a file: every attempt fails, then it stays.
  write(old / "inside", "x");
  auto started = std::chrono::steady_clock::now();
  remove_old_exe_retrying(old, 3, std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(old / "inside"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60));
}

TEST(Updater, AnEndlessOrOverlongDownloadEndsAtItsCapAndLeavesNothing) {
  constexpr std::uint64_t kCap = 2'000'000;
  for (bool announced : {false, true}) {
    SCOPED_TRACE(announced ? "announced" : "chunked");
    Site site;
    site.max_bytes = kCap;
    site.offer("", std::string(40, 'a'));
    site.server.inject("/builds/quarn-launcher", Fault::huge_body(5ull * 1000 * 1000 * 1000, announced));
    auto text = site.error_of(site.update());
    EXPECT_NE(text.find("the body is longer than the 2000000 bytes expected for " + path_to_utf8(site.target)),
              std::string::npos)
        << text;
    EXPECT_EQ(read(site.target), "the running launcher");
    EXPECT_FALSE(fs::exists(site.temp));
    EXPECT_FALSE(fs::exists(old_file_for(site.target)));
    std::uint64_t taken = 0;
    for (const auto& [received, total] : site.events) taken = std::max(taken, received);
    // Nothing past the cap reaches the disk; an announced length past it ends before any byte.
    EXPECT_LE(taken, kCap);
    if (announced) {
      EXPECT_EQ(taken, 0u);
    }
    std::printf("update body %s: %llu bytes taken, cap %llu\n", announced ? "announced" : "chunked",
                static_cast<unsigned long long>(taken), static_cast<unsigned long long>(kCap));
  }
}

TEST(Updater, TheDownloadIsANewFileBesideTheTarget) {
  Site site;
  EXPECT_EQ(site.temp.parent_path(), site.target.parent_path());
  EXPECT_NE(update_temp_file(site.target), site.temp);
  const std::string body = program_bytes(1'000'000);
  site.offer(body, sha1_hex(body));
  // A file already at the download's name is never written into or taken.
  write(site.temp, "put there by someone else");
  auto text = site.error_of(site.update());
  EXPECT_TRUE(text.starts_with("io: ")) << text;
  EXPECT_EQ(read(site.temp), "put there by someone else");
  EXPECT_EQ(read(site.target), "the running launcher");
}

// Next to the target, a program that prints `name`.
void write_program(const fs::path& file, const std::string& name) {
  write(file, "#!/bin/sh\necho " + name + "\n");
  fs::permissions(file, fs::perms(0755));
}

std::string run_program(const fs::path& file) {
  ProcessOptions options;
  options.program = file;
  options.capture_stdout = true;
  auto out = run_process(options, std::chrono::seconds(20));
  if (!out) return "could not start: " + display_app_error(out.error());
  return out->out;
}

TEST(Updater, AnUpdateCutBetweenItsRenamesIsPutBackAtTheNextStart) {
  test::TempDir dir;
  auto target = dir / "quarn-launcher";
  write_program(old_file_for(target), "old");
  EXPECT_TRUE(restore_interrupted_swap(target));
  EXPECT_EQ(run_program(target), "old\n");
  EXPECT_FALSE(fs::exists(old_file_for(target)));
  // With the program in place the old file is the previous build: it is left to the cleanup.
  write_program(old_file_for(target), "older");
  EXPECT_FALSE(restore_interrupted_swap(target));
  EXPECT_EQ(run_program(target), "old\n");
  EXPECT_TRUE(fs::exists(old_file_for(target)));
}

#ifndef _WIN32
// The swap killed (SIGKILL) after each of its steps in a child process: after every kill, and the
// next start's repair, a complete program runs at the target's name: the old one until the new
// one took its name, then the new one.
TEST(Updater, AKillAtAnyStepOfTheSwapLeavesARunnableProgram) {
  bool finished = false;
  for (int kill_after = 0; !finished && kill_after < 20; ++kill_after) {
    SCOPED_TRACE(kill_after);
    test::TempDir dir;
    auto target = dir / "quarn-launcher";
    write_program(target, "old");
    auto replacement = update_temp_file(target);
    write_program(replacement, "new");
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto failed = platform::replace_program(replacement, target, old_file_for(target), [&](int step) {
        if (step == kill_after) ::raise(SIGKILL);
      });
      ::_exit(failed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    finished = WIFEXITED(status);
    if (finished)
      EXPECT_EQ(WEXITSTATUS(status), 0);
    else
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(fs::exists(target)) << "nothing at the target after a kill";
    (void)restore_interrupted_swap(target);
    auto ran = run_program(target);
    EXPECT_TRUE(ran == "old\n" || ran == "new\n") << ran;
    // Once the new program is in place, the old one is kept beside it.
    if (ran == "new\n") {
      EXPECT_EQ(run_program(old_file_for(target)), "old\n");
    }
    if (finished) {
      EXPECT_EQ(ran, "new\n");
      EXPECT_FALSE(fs::exists(replacement));
    }
  }
  EXPECT_TRUE(finished);
}
#endif

}  // namespace
}  // namespace quarn
