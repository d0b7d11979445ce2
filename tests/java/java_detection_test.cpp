#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "java/java_detection.hpp"
#include "java/java_probe.hpp"
#include "platform/java_search.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A stand-in "java" that answers -version with the given script body.
fs::path fake_java(const fs::path& dir, const std::string& body) {
  fs::create_directories(dir / "bin");
  auto exe = dir / "bin" / "java";
  std::ofstream(exe) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(exe, fs::perms::owner_all, fs::perm_options::add);
  return exe;
}

// A stand-in JVM file that is a real program, not a script (a copy of true), for probes that
// these tests make up and never start it for.
fs::path jvm_file(const fs::path& dir) {
  fs::create_directories(dir / "bin");
  auto exe = dir / "bin" / "java";
  fs::copy_file("/usr/bin/true", exe, fs::copy_options::overwrite_existing);
  return exe;
}

// Waits until a change of `file` made now gets another change time than its last one: the
// system's clock for them moves in ticks of some milliseconds.
void wait_past_change_time(const fs::path& file) {
  auto changed = [](const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return std::pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  };
  const auto before = changed(file);
  const auto scratch = file.parent_path() / ".clock";
  for (;;) {
    std::ofstream(scratch) << 'x';
    if (changed(scratch) > before) break;
    std::this_thread::sleep_for(1ms);
  }
  fs::remove(scratch);
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(JavaVersionOutput, MajorVersionFromTheFirstVersionLine) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> major;
  };
  const Case cases[] = {
      {"openjdk version \"1.8.0_392\"\nOpenJDK Runtime Environment", 8},
      {"java version \"1.8.0_392\"", 8},
      {"openjdk version \"21.0.2\" 2024-01-16\n", 21},
      {"openjdk version \"17\" 2021-09-14", 17},
      {"Picked up _JAVA_OPTIONS: -Xmx1g\r\nopenjdk version \"25.0.1\" 2025-10-21 LTS\r\n", 25},
      {"openjdk version \"21", 21},  // no closing quote: up to the line's end
      {"openjdk version \"17-ea\" 2021-03-16", std::nullopt},
      {"openjdk version \"\"", std::nullopt},
      {"openjdk version \"1\"", std::nullopt},
      {"openjdk version \"1.\"", std::nullopt},
      {"openjdk version \"-1.0\"", std::nullopt},
      {"openjdk version \"99999999999.0\"", std::nullopt},
      // Only the first line that mentions the word counts, even when a later one would read.
      {"version unknown\nopenjdk version \"17.0.2\"", std::nullopt},
      {"OpenJDK Runtime Environment\nno answer here", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_java_version_output(c.text), c.major) << c.text;
}

TEST(JavaProbe, ReadsStartsAndTimesOut) {
  test::TempDir dir;
  // The error stream is read first: a version on stdout after a versionless stderr line loses.
  auto on_stderr = fake_java(dir / "a", "echo 'openjdk version \"21.0.2\"' >&2; echo 'version \"8\"'");
  EXPECT_EQ(probe_java_version(on_stderr), 21u);
  auto invalid_utf8 = fake_java(dir / "b", "printf 'openjdk version \"17.0.1\\377\"\\n' >&2");
  EXPECT_EQ(probe_java_version(invalid_utf8), 17u);
  auto silent = fake_java(dir / "c", "exit 0");
  EXPECT_EQ(probe_java_version(silent), std::nullopt);
  EXPECT_EQ(probe_java_version(dir / "missing" / "java"), std::nullopt);

  auto hangs = fake_java(dir / "d", "exec sleep 30");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(probe_java_version(hangs, 300ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// A `java -version` that says far more than any answer (one that prints without end would fill
// the memory before its time limit) is ended at the bound and counts as unusable.
TEST(JavaProbe, AnAnswerPastTheBoundIsCutShort) {
  test::TempDir dir;
  auto talkative = fake_java(dir / "a", "echo 'openjdk version \"17.0.1\"' >&2; head -c 20000000 /dev/zero >&2");
  EXPECT_EQ(probe_java_version(talkative), std::nullopt);
}

TEST(JavaProbe, TheMachinesJdk) {
  auto jdk = fs::path("/usr/lib/jvm/java-17-openjdk-amd64/bin/java");
  if (!fs::exists(jdk)) GTEST_SKIP() << "no JDK 17 at " << jdk;
  EXPECT_EQ(probe_java_version(jdk), 17u);
}

TEST(InstalledJava, SmallestSufficientMajorEarliestOnTies) {
  std::map<fs::path, std::optional<std::uint32_t>> majors = {
      {"/home", 17}, {"/path", 21}, {"/jvm/a", 8}, {"/jvm/b", 17}, {"/jvm/broken", std::nullopt}, {"/jvm/c", 25}};
  auto probe = [&](const fs::path& p) { return majors.at(p); };
  std::vector<fs::path> all = {"/home", "/path", "/jvm/a", "/jvm/b", "/jvm/broken", "/jvm/c"};

  EXPECT_EQ(choose_installed_java(all, 17, probe), (JavaInstall{"/home", 17}));
  EXPECT_EQ(choose_installed_java({"/path", "/jvm/b", "/home"}, 17, probe), (JavaInstall{"/jvm/b", 17}));
  EXPECT_EQ(choose_installed_java({"/path", "/jvm/c"}, 8, probe), (JavaInstall{"/path", 21}));
  EXPECT_EQ(choose_installed_java(all, 22, probe), (JavaInstall{"/jvm/c", 25}));
  EXPECT_EQ(choose_installed_java({"/jvm/a", "/jvm/broken"}, 17, probe), std::nullopt);
  EXPECT_EQ(choose_installed_java({"/jvm/broken"}, 0, probe), std::nullopt);
  EXPECT_EQ(choose_installed_java(all, 99, probe), std::nullopt);
}

TEST(InstalledJava, ProbeAnswersAreKeptPerResolvedFileUntilItChanges) {
  test::TempDir dir;
  auto exe = jvm_file(dir / "jdk");
  fs::create_directories(dir / "alias" / "bin");
  fs::create_symlink(exe, dir / "alias" / "bin" / "java");
  int calls = 0;
  std::optional<std::uint32_t> answer = 17;
  JavaProbeCache cache([&](const fs::path&) {
    ++calls;
    return answer;
  });
  EXPECT_EQ(cache(exe), 17u);
  EXPECT_EQ(cache(dir / "alias" / "bin" / "java"), 17u);  // the same JVM behind a link
  EXPECT_EQ(calls, 1);

  // An updated JVM (new size, new time) is asked again.
  std::ofstream(exe, std::ios::app) << "# updated\n";
  answer = 21;
  EXPECT_EQ(cache(exe), 21u);
  EXPECT_EQ(calls, 2);

  // A failed probe is not remembered.
  JavaProbeCache flaky([&](const fs::path&) {
    ++calls;
    return std::optional<std::uint32_t>{};
  });
  EXPECT_EQ(flaky(exe), std::nullopt);
  EXPECT_EQ(flaky(exe), std::nullopt);
  EXPECT_EQ(calls, 4);
}

// cp -p, tar and rsync -a put another build in place under the old modification time, and a
// build of another version can have the same size: the answer follows the file, not its times.
TEST(InstalledJava, AJvmReplacedUnderItsOldTimeAndSizeIsAskedAgain) {
  test::TempDir dir;
  auto exe = jvm_file(dir / "jdk");
  auto build = [&](const fs::path& where, char mark) {
    auto other = jvm_file(where);
    std::fstream f(other, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-1, std::ios::end);
    f.put(mark);  // same size, other bytes
    f.close();
    fs::last_write_time(other, fs::last_write_time(exe));
    return other;
  };
  std::uint32_t answer = 17;
  int calls = 0;
  JavaProbeCache cache([&](const fs::path&) -> std::optional<std::uint32_t> {
    ++calls;
    return answer;
  });
  ASSERT_EQ(cache(exe), 17u);
  ASSERT_EQ(cache(exe), 17u);
  ASSERT_EQ(calls, 1);

  struct Case {
    const char* how;
    std::function<void(const fs::path& other)> put_in_place;
  };
  const Case cases[] = {
      {"cp -p over it",
       [&](const fs::path& other) {
         ASSERT_EQ(std::system(("cp -p '" + other.string() + "' '" + exe.string() + "'").c_str()), 0);
       }},
      {"a new file renamed over it, as tar and rsync -a do", [&](const fs::path& other) { fs::rename(other, exe); }},
  };
  char mark = 'a';
  for (const auto& c : cases) {
    auto other = build(dir / c.how, mark++);
    const auto size = fs::file_size(exe);
    const auto time = fs::last_write_time(exe);
    wait_past_change_time(exe);
    c.put_in_place(other);
    ASSERT_EQ(fs::file_size(exe), size) << c.how;
    ASSERT_EQ(fs::last_write_time(exe), time) << c.how;
    answer += 4;
    const int before = calls;
    EXPECT_EQ(cache(exe), answer) << c.how;
    EXPECT_EQ(calls, before + 1) << c.how;
  }
}

// A `java` that may answer otherwise while its file stays the same is asked every time: a script
// (asdf and jenv shims), a link to a program of another name (mise's shims), anything in a
// "shims" folder. Telling them apart starts none of them.
TEST(InstalledJava, ScriptsAndVersionManagerShimsAreNotRemembered) {
  test::TempDir dir;
  const auto ran = dir / "ran";
  auto script = fake_java(dir / "asdf", "touch '" + ran.string() + "'; echo 'openjdk version \"17\"' >&2");
  fs::create_directories(dir / "mise" / "bin");
  fs::copy_file("/usr/bin/true", dir / "mise" / "bin" / "mise");
  fs::create_directories(dir / "mise-java" / "bin");
  fs::create_symlink(dir / "mise" / "bin" / "mise", dir / "mise-java" / "bin" / "java");
  auto in_shims = jvm_file(dir / "scoop" / "shims");
  auto plain = jvm_file(dir / "jdk");
  fs::create_directories(dir / "shims");
  fs::create_symlink(plain, dir / "shims" / "java");

  struct Case {
    fs::path executable;
    bool kept;
  };
  const Case cases[] = {
      {script, false}, {dir / "mise-java" / "bin" / "java", false}, {in_shims, false}, {dir / "shims" / "java", false},
      {plain, true},
  };
  for (const auto& c : cases) {
    int calls = 0;
    JavaProbeCache cache([&](const fs::path&) -> std::optional<std::uint32_t> {
      ++calls;
      return 21;
    });
    EXPECT_EQ(cache.probe_all({c.executable}), std::vector<std::optional<std::uint32_t>>{21u}) << c.executable;
    EXPECT_EQ(cache(c.executable), 21u) << c.executable;
    EXPECT_EQ(calls, c.kept ? 1 : 2) << c.executable;
    EXPECT_EQ(cache.to_json()["javas"].size(), c.kept ? 1u : 0u) << c.executable;
  }
  EXPECT_FALSE(fs::exists(ran)) << "a shim was started to tell what it is";
}

TEST(InstalledJava, CandidatesComeFromJavaHomeThenPathNeverTheWorkingFolder) {
  test::TempDir dir;
  auto home_java = fake_java(dir / "home", "true");
  auto path_java = fake_java(dir / "onpath", "true");
  auto planted = fake_java(dir / "cwd", "true");
  fs::copy_file(planted, dir / "cwd" / "java");
  fs::permissions(dir / "cwd" / "java", fs::perms::owner_all, fs::perm_options::add);

  auto old_cwd = fs::current_path();
  fs::current_path(dir / "cwd");
  std::vector<fs::path> candidates;
  {
    ScopedEnv home("JAVA_HOME", (dir / "home").string());
    // Empty and relative entries would mean the working folder.
    ScopedEnv path("PATH", ":.:bin:" + (dir / "nothing").string() + ":" + (dir / "onpath" / "bin").string());
    candidates = platform::installed_java_candidates();
  }
  fs::current_path(old_cwd);

  ASSERT_GE(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], home_java);
  EXPECT_EQ(candidates[1], path_java);
  for (std::size_t i = 2; i < candidates.size(); ++i) {
    EXPECT_EQ(candidates[i].parent_path().parent_path().parent_path(), "/usr/lib/jvm");
    EXPECT_EQ(candidates[i].filename(), "java");
  }
}

TEST(InstalledJava, FindsTheMachinesJdk17) {
  if (!fs::exists("/usr/lib/jvm/java-17-openjdk-amd64/bin/java")) GTEST_SKIP() << "no JDK 17";
  test::TempDir dir;
  auto found = find_installed_java(17, dir / "java-probes.json");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->major, 17u);
  EXPECT_EQ(probe_java_version(found->executable), 17u);
  EXPECT_EQ(find_installed_java(99, dir / "java-probes.json"), std::nullopt);
}

TEST(InstalledJava, UnknownJvmsAreProbedSideBySideOncePerTarget) {
  test::TempDir dir;
  auto a = fake_java(dir / "a", "true");
  auto b = fake_java(dir / "b", "true");
  fs::create_directories(dir / "alias" / "bin");
  fs::create_symlink(a, dir / "alias" / "bin" / "java");

  // Each probe waits until the other one has started: run one after the other, they would
  // give up and answer nothing.
  std::mutex m;
  std::condition_variable cv;
  std::map<fs::path, int> calls;
  int started = 0;
  JavaProbeCache cache([&](const fs::path& p) -> std::optional<std::uint32_t> {
    std::unique_lock lk(m);
    ++calls[p];
    ++started;
    cv.notify_all();
    if (!cv.wait_for(lk, 30s, [&] { return started >= 2; })) return std::nullopt;
    if (p == b) return 21;
    if (fs::exists(p) && fs::canonical(p) == fs::canonical(a)) return 17;
    return std::nullopt;
  });
  auto answers = cache.probe_all({dir / "alias" / "bin" / "java", b, a, dir / "missing" / "java"});
  // (the two JVMs must have been asked at the same time for any answer to come back)
  EXPECT_EQ(answers, (std::vector<std::optional<std::uint32_t>>{17u, 21u, 17u, std::nullopt}));
  EXPECT_EQ(calls[dir / "alias" / "bin" / "java"], 1);  // the first path to JVM a is the one started
  EXPECT_EQ(calls[a], 0);
  EXPECT_EQ(calls[b], 1);
  EXPECT_EQ(calls[dir / "missing" / "java"], 0);  // nothing to start
  EXPECT_EQ(choose_installed_java({dir / "alias" / "bin" / "java", b, a}, answers, 17),
            (JavaInstall{dir / "alias" / "bin" / "java", 17}));
}

TEST(InstalledJava, AnswersOfAnEarlierRunAreTrustedUntilTheJvmChanges) {
  test::TempDir dir;
  auto a = jvm_file(dir / "a");
  auto b = jvm_file(dir / "b");
  int calls = 0;
  auto probe = [&](const fs::path& p) -> std::optional<std::uint32_t> {
    ++calls;
    return p == a ? 17u : 25u;
  };
  JavaProbeCache first(probe);
  EXPECT_EQ(first.probe_all({a, b}), (std::vector<std::optional<std::uint32_t>>{17u, 25u}));
  EXPECT_EQ(calls, 2);

  // A new process reads what the first one learnt and starts only the JVM that changed.
  JavaProbeCache second(probe);
  second.remember(parse_json(first.to_json().dump()).value());
  std::ofstream(b, std::ios::app) << "# updated\n";
  EXPECT_EQ(second.probe_all({a, b}), (std::vector<std::optional<std::uint32_t>>{17u, 25u}));
  EXPECT_EQ(calls, 3);

  // Entries it cannot read are passed over, not trusted.
  JavaProbeCache third(probe);
  third.remember(Json{{"javas", Json::array({Json{{"path", path_to_utf8(fs::canonical(a))}, {"major", 99}}, "junk",
                                             Json{{"path", 5}}})}});
  EXPECT_EQ(third(a), 17u);
  EXPECT_EQ(calls, 4);
}

TEST(InstalledJava, TheDataRootKeepsTheAnswersOfRealJvmsAndADamagedFileIsKeptAside) {
  const fs::path jdk = "/usr/lib/jvm/java-17-openjdk-amd64";
  if (!fs::exists(jdk / "bin" / "java")) GTEST_SKIP() << "no JDK 17 at " << jdk;
  test::TempDir dir;
  fs::create_directory_symlink(jdk, dir / "home");
  auto script = fake_java(dir / "onpath", "echo 'openjdk version \"21.0.2\"' >&2");
  ScopedEnv java_home("JAVA_HOME", (dir / "home").string());
  ScopedEnv path("PATH", (dir / "onpath" / "bin").string());
  auto file = dir / "root" / "java-probes.json";
  fs::create_directories(file.parent_path());
  // An answer about a Java that has gone since.
  const auto gone = path_to_utf8(dir / "removed" / "bin" / "java");
  std::ofstream(file) << R"({"javas":[{"path":")" << gone
                      << R"(","device":1,"inode":2,"size":3,"changed":4,"major":11}]})";

  auto listed = [&] {
    std::map<std::string, std::uint32_t> out;
    const auto doc = parse_json(read_file(file).value()).value();
    for (const auto& j : doc["javas"]) out[j["path"].get<std::string>()] = j["major"].get<std::uint32_t>();
    return out;
  };
  EXPECT_EQ(find_installed_java(21, file), (JavaInstall{script, 21}));
  const auto java = path_to_utf8(fs::canonical(jdk / "bin" / "java"));
  auto first = listed();
  EXPECT_EQ(first[java], 17u);
  EXPECT_FALSE(first.contains(path_to_utf8(script))) << "a script's answer is not kept";
  EXPECT_FALSE(first.contains(gone)) << "nor that of a Java that has gone";

  std::ofstream(file, std::ios::trunc) << "{broken";
  EXPECT_EQ(find_installed_java(17, file), (JavaInstall{dir / "home" / "bin" / "java", 17}));
  bool kept = false;
  for (const auto& e : fs::directory_iterator(dir / "root"))
    if (e.path().filename().string().starts_with("java-probes.json.corrupt-")) kept = true;
  EXPECT_TRUE(kept);
  EXPECT_EQ(listed(), first);
}
