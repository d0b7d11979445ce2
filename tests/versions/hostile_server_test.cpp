// quarn-cli install-version against servers that misbehave and against a second copy of itself:
// two processes installing one version into one data root (one killed mid-way) leave every file
// right, and bodies of 5 GB end quickly with the memory of the process bounded. The fake server
// makes such bodies as it sends them.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "support/fake_game.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

using namespace quarn;
using namespace quarn::testing;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kHuge = 5ull * 1000 * 1000 * 1000;

// quarn-cli install-version in a child of its own, with XDG_DATA_HOME at `home` and its output
// in files there.
class CliChild {
 public:
  CliChild(const fs::path& home, const std::string& version, const std::string& name) : out_(home / (name + ".out")) {
    std::string program = QUARN_BINARY_DIR "/quarn-cli";
    std::vector<std::string> args = {program, "install-version", version};
    std::vector<std::string> env_text = {"XDG_DATA_HOME=" + home.string(), "SPDLOG_LEVEL=warn"};
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("XDG_DATA_HOME=")) env_text.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    auto err = home / (name + ".err");
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~CliChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  void kill_now() { kill(pid_, SIGKILL); }

  struct End {
    int status = -1;  // exit status; -1 when killed
    long peak_rss_kib = 0;
    std::string last_line;
  };
  End wait() {
    End end;
    int st = 0;
    rusage use{};
    if (wait4(pid_, &st, 0, &use) == pid_) {
      pid_ = -1;
      if (WIFEXITED(st)) end.status = WEXITSTATUS(st);
      end.peak_rss_kib = use.ru_maxrss;
    }
    std::ifstream in(out_);
    for (std::string line; std::getline(in, line);) end.last_line = line;
    return end;
  }

 private:
  pid_t pid_ = -1;
  fs::path out_;
};

std::string digest_of(const fs::path& p) {
  auto d = sha1_file_hex(p);
  return d ? *d : "unreadable: " + path_to_utf8(p);
}

fs::path object_path(const fs::path& root, const FakeAsset& a) {
  return root / "assets" / "objects" / a.file.sha1.substr(0, 2) / a.file.sha1;
}

TEST(HostileInstall, TwoProcessesOnOneVersionOneKilledMidwayLeaveEveryFileRight) {
  FakeServer server;
  FakeGameSpec spec;
  spec.id = "1.99-twice";
  spec.libraries = 30;
  spec.guarded_libraries = false;
  spec.assets = 1200;
  spec.asset_min_size = 512;
  spec.asset_max_size = 16 * 1024;
  spec.client_jar = fake_bytes(6 * 1024 * 1024, 7);
  auto game = make_fake_game(spec);
  publish(server, game);
  publish_manifest(server, make_manifest({&game}));
  // Held back a little, so that both processes are at work on the same files at once.
  server.inject(url_path(game.client_jar.url), Fault::delay_by(std::chrono::milliseconds(300)));
  for (std::size_t i = 0; i < game.assets.size(); i += 7)
    server.inject(url_path(game.assets[i].file.url), Fault::delay_by(std::chrono::milliseconds(20)));

  test::TempDir home;
  fs::path root = home.path() / "QuarnLauncher";
  write_launcher_config(root, game_services_config(server));

  CliChild first(home.path(), game.id, "first");
  ASSERT_TRUE(first.started());
  auto objects_fetched = [&] {
    std::size_t n = 0;
    for (const auto& a : game.assets) n += server.count(url_path(a.file.url));
    return n;
  };
  // Mid-way: the jar asked for, some objects fetched.
  for (int i = 0; i < 600 && objects_fetched() < 150; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  CliChild second(home.path(), game.id, "second");
  ASSERT_TRUE(second.started());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  first.kill_now();
  first.wait();
  auto end = second.wait();
  ASSERT_EQ(end.status, 0) << end.last_line;

  ASSERT_TRUE(fs::exists(root / "versions" / game.id / ".installed-v1"));
  EXPECT_EQ(digest_of(root / "versions" / game.id / (game.id + ".jar")), game.client_jar.sha1);
  for (const auto* lib : game.applying_libraries())
    EXPECT_EQ(digest_of(root / "libraries" / lib->path), lib->file.sha1) << lib->name;
  for (const auto& a : game.assets) ASSERT_EQ(digest_of(object_path(root, a)), a.file.sha1) << a.name;
}

struct HugeCase {
  const char* name;
  bool on_manifest;  // else on the client jar
  bool announced;
};

TEST(HostileInstall, FiveGigabyteBodiesEndQuicklyWithBoundedMemory) {
  for (auto c : {HugeCase{"manifest, announced", true, true}, HugeCase{"manifest, chunked", true, false},
                 HugeCase{"jar, announced", false, true}, HugeCase{"jar, chunked", false, false}}) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    auto game = make_fake_game(FakeGameSpec{});
    publish(server, game);
    publish_manifest(server, make_manifest({&game}));
    auto target = c.on_manifest ? std::string("/mc/game/version_manifest_v2.json") : url_path(game.client_jar.url);
    server.inject(target, Fault::huge_body(kHuge, c.announced));

    test::TempDir home;
    fs::path root = home.path() / "QuarnLauncher";
    write_launcher_config(root, game_services_config(server));
    CliChild cli(home.path(), game.id, "cli");
    ASSERT_TRUE(cli.started());
    auto end = cli.wait();
    EXPECT_EQ(end.status, 1);
    EXPECT_TRUE(end.last_line.starts_with("ERR \"http: ")) << end.last_line;
    if (!c.on_manifest) {
      auto jar = path_to_utf8(root / "versions" / game.id / (game.id + ".jar"));
      EXPECT_NE(end.last_line.find(jar), std::string::npos) << end.last_line;
      EXPECT_FALSE(fs::exists(jar));
      for (const auto& e : fs::directory_iterator(root / "versions" / game.id))
        EXPECT_NE(e.path().extension(), ".part") << e.path();
    }
    EXPECT_LT(end.peak_rss_kib, 200 * 1024);
  }
}

}  // namespace
