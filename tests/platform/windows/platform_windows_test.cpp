// The Windows platform layer run for real (under Wine here): the Credential Manager, processes
// started with CreateProcessW, the file lock, the registry, the roaming data folder, the swap
// of a running program file by the self-update, the programs' manifest and paths past 260
// characters.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/process.hpp"
#include "core/relative_path.hpp"
#include "core/uuid.hpp"
#include "instance/instance_files.hpp"
#include "launch/game_process.hpp"
#include "mods/mod_folder.hpp"
#include "platform/credentials.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/gpu_preference.hpp"
#include "platform/platform.hpp"
#include "platform/self_update.hpp"
#include "support/recording_handle.hpp"
#include "support/temp_dir.hpp"
#include "updater/cleanup.hpp"
#include "updater/update.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Built beside the test program.
const fs::path kChild = platform::running_executable().value().parent_path() / "quarn-test-child.exe";

std::optional<std::string> read_secret(const std::string& service, const std::string& name) {
  auto r = platform::read_credential(service, name);
  EXPECT_TRUE(r.has_value()) << display_app_error(r.error());
  return r ? *r : std::nullopt;
}

TEST(WindowsCredentials, RoundTripSplitAndDelete) {
  const std::string service = "QuarnLauncher-test-" + new_uuid_v4();
  const std::string name = "Spieler Jörg";
  EXPECT_EQ(read_secret(service, name), std::nullopt);

  ASSERT_TRUE(platform::write_credential(service, name, "kurzes Geheimnis €").has_value());
  EXPECT_EQ(read_secret(service, name), "kurzes Geheimnis €");

  // Longer than one credential blob: split over several entries and put together again; a
  // shorter secret written over it leaves no part behind.
  std::string long_secret;
  for (int i = 0; long_secret.size() < 7000; ++i) long_secret += std::to_string(i) + "-token-";
  ASSERT_TRUE(platform::write_credential(service, name, long_secret).has_value());
  EXPECT_EQ(read_secret(service, name), long_secret);
  ASSERT_TRUE(platform::write_credential(service, name, "kurz").has_value());
  EXPECT_EQ(read_secret(service, name), "kurz");
  ASSERT_TRUE(platform::write_credential(service, name, long_secret).has_value());

  ASSERT_TRUE(platform::delete_credential(service, name).has_value());
  EXPECT_EQ(read_secret(service, name), std::nullopt);
  EXPECT_TRUE(platform::delete_credential(service, name).has_value());  // gone already: no error
  // No part of the split secret is left behind.
  DWORD count = 0;
  PCREDENTIALW* found = nullptr;
  std::wstring filter(service.begin(), service.end());
  filter += L"*";
  EXPECT_FALSE(CredEnumerateW(filter.c_str(), 0, &count, &found));
  if (found) CredFree(found);
}

TEST(WindowsProcess, ArgumentsOutputAndExitCode) {
  ProcessOptions options;
  options.program = kChild;
  // Each argument arrives as it was, whatever CreateProcessW's command line needs quoted.
  options.args = {"args", "7", "zwei Wörter", "say \"hi\"", "ends\\", "C:\\Pfad mit\\", ""};
  options.capture_stdout = true;
  options.capture_stderr = true;
  auto out = run_process(options, std::chrono::seconds(30));
  ASSERT_TRUE(out.has_value()) << display_app_error(out.error());
  EXPECT_EQ(out->status.code, 7);
  EXPECT_FALSE(out->timed_out);
  EXPECT_EQ(out->out, "arg:zwei Wörter\r\narg:say \"hi\"\r\narg:ends\\\r\narg:C:\\Pfad mit\\\r\narg:\r\n");
  EXPECT_EQ(out->err, "to stderr\r\n");
}

TEST(WindowsProcess, StartAndStopARunningChild) {
  ProcessOptions options;
  options.program = kChild;
  options.args = {"wait"};
  options.capture_stdout = true;
  auto child = Process::spawn(options);
  ASSERT_TRUE(child.has_value()) << display_app_error(child.error());
  auto first = child->read(Stream::Stdout);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, "waiting\r\n");
  auto running = child->try_wait();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value());
  ASSERT_TRUE(child->kill().has_value());
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->code, std::optional<int>(0));
  EXPECT_TRUE(child->kill().has_value());  // already ended: no error
}

TEST(WindowsProcess, AChildThatWritesPastTheBoundIsEndedThere) {
  ProcessOptions options;
  options.program = kChild;
  options.args = {"endless"};
  auto out = run_process(options, std::chrono::seconds(50), 4096);
  ASSERT_TRUE(out.has_value()) << display_app_error(out.error());
  EXPECT_TRUE(out->too_much_output);
  EXPECT_FALSE(out->timed_out);
  EXPECT_EQ(out->out.size(), 4096u);
}

TEST(WindowsProcess, MissingProgramIsAnError) {
  ProcessOptions options;
  options.program = path_from_utf8("C:\\nirgends\\fehlt.exe");
  EXPECT_FALSE(run_process(options, std::chrono::seconds(5)).has_value());
}

// The game as the launcher runs it, with the small Windows program in place of javaw.exe.
Process start_game(std::vector<std::string> args) {
  ProcessOptions o;
  o.program = kChild;
  o.args = std::move(args);
  o.capture_stdout = true;
  o.capture_stderr = true;
  auto p = Process::spawn(o);
  EXPECT_TRUE(p.has_value());
  return std::move(*p);
}

TEST(WindowsGame, LinesAndExitAreReportedAndAStopEndsIt) {
  using namespace std::chrono_literals;
  auto handle = std::make_shared<test::RecordingHandle>();
  auto running = std::make_shared<Locked<RunningGames>>();
  test::run_task(register_game(handle, running, "inst", start_game({"args", "3", "Grüße", "zwei"})));
  ASSERT_TRUE(handle->wait_for_event("game:exit", 30s));
  ASSERT_TRUE(handle->wait_until([](const auto& evs) {
    int n = 0;
    for (const auto& e : evs) n += e.name == "game:log";
    return n == 3;
  }));
  std::vector<std::string> out, err;
  for (const auto& p : handle->payloads("game:log"))
    (p["stream"] == "stdout" ? out : err).push_back(p["line"].get<std::string>());
  // CR LF line ends are taken off like LF ones.
  EXPECT_EQ(out, (std::vector<std::string>{"arg:Grüße", "arg:zwei"}));
  EXPECT_EQ(err, std::vector<std::string>{"to stderr"});
  EXPECT_EQ(handle->payloads("game:exit").at(0)["code"], 3);

  auto stopped = std::make_shared<test::RecordingHandle>();
  test::run_task(register_game(stopped, running, "inst", start_game({"wait"})));
  ASSERT_TRUE(stopped->wait_for_event("game:log", 30s));
  test::run_task(stop_game(*running, "inst"));
  ASSERT_TRUE(stopped->wait_for_event("game:exit", 30s));
  EXPECT_EQ(stopped->payloads("game:exit").at(0)["code"], 1);
}

TEST(WindowsFileLock, OneHolderAtATime) {
  TempDir dir;
  const auto file = dir.path() / path_from_utf8("Sperre ä.lock");
  auto first = platform::FileLock::try_lock(file);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value());
  auto second = platform::FileLock::try_lock(file);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
  first->reset();
  auto third = platform::FileLock::try_lock(file);
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(third->has_value());
}

// A file put in place of another under its size and write time (an installer, a copy that keeps
// times) is told apart by its file index; the same file is the same, also through a hard link.
TEST(WindowsFiles, AFileReplacedUnderItsSizeAndTimeHasAnotherIdentity) {
  TempDir dir;
  const auto file = dir / "javaw.exe";
  const auto other = dir / "other.exe";
  std::ofstream(file, std::ios::binary) << "build one";
  std::ofstream(other, std::ios::binary) << "build two";
  fs::last_write_time(other, fs::last_write_time(file));
  auto first = platform::file_identity(file);
  ASSERT_TRUE(first.has_value()) << display_app_error(first.error());
  EXPECT_EQ(first->size, 9u);
  EXPECT_EQ(platform::file_identity(file).value(), *first);
  fs::create_hard_link(file, dir / "link.exe");
  auto linked = platform::file_identity(dir / "link.exe");
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(linked->device, first->device);
  EXPECT_EQ(linked->inode, first->inode);

  fs::remove(dir / "link.exe");
  fs::rename(other, file);
  auto replaced = platform::file_identity(file);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->size, first->size);
  EXPECT_NE(*replaced, *first);
  EXPECT_NE(replaced->inode, first->inode);
  EXPECT_FALSE(platform::file_identity(dir / "missing.exe").has_value());
}

// COM¹ to COM³ and LPT¹ to LPT³ open the devices COM1 to LPT3 as the plain names do: a mod, pack
// or archive entry of such a name is refused here like "COM1.jar".
TEST(WindowsFiles, DeviceNamesWithSuperscriptDigitsAreRefused) {
  for (std::string name : {"COM\u00b9.jar", "com\u00b2.zip", "LPT\u00b3", "lpt\u00b9.tar.gz", "COM1.jar"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(platform::is_reserved_file_name(name));
    auto mod = check_filename(name);
    ASSERT_FALSE(mod);
    EXPECT_EQ(failure_cause(mod.error()), Cause::UnsafePath);
    EXPECT_FALSE(check_relative_path("config/" + name));
  }
  for (std::string name : {"COM\u2074.jar", "COM\u00b9x.jar", "LPT\u00b9\u00b9.zip"}) {
    EXPECT_TRUE(check_filename(name)) << name;
    EXPECT_TRUE(check_relative_path("config/" + name)) << name;
  }
}

TEST(WindowsPlatform, DataRootIsTheRoamingFolder) {
  auto dir = platform::roaming_data_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_TRUE(dir->is_absolute());
  EXPECT_EQ(path_to_utf8(dir->filename()), "Roaming");
  EXPECT_EQ(path_to_utf8(dir->parent_path().filename()), "AppData");
}

// The application manifest of a program file, as the system's loader reads it.
std::string manifest_of(const fs::path& program) {
  HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!image) return "<no image>";
  std::string text = "<no manifest>";
  if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    HGLOBAL loaded = LoadResource(image, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes) text.assign(static_cast<const char*>(bytes), SizeofResource(image, found));
  }
  FreeLibrary(image);
  return text;
}

TEST(WindowsManifest, ProgramsTakeLongPathsAndSpeakUtf8) {
  // quarn-cli.exe is built in the folder above the tests.
  const auto tests = platform::running_executable().value().parent_path();
  for (const auto& program : {tests.parent_path() / "quarn-cli.exe", platform::running_executable().value()}) {
    SCOPED_TRACE(path_to_utf8(program));
    auto manifest = manifest_of(program);
    EXPECT_NE(manifest.find(R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">)"
                            "true</longPathAware>"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find(R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">)"
                            "UTF-8</activeCodePage>"),
              std::string::npos)
        << manifest;
  }
  // The system took it: the narrow calls of this program (the system's error texts) speak UTF-8.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}

TEST(WindowsLongPaths, FoldersPast260CharactersAreListedCopiedAndRemoved) {
  TempDir dir;
  fs::path deep = dir.path() / path_from_utf8("Spielstände");
  while (deep.native().size() < 300) deep /= path_from_utf8("Ordner mit einem ziemlich langen Namen");
  ASSERT_TRUE(write_file_atomic(deep / path_from_utf8("Größe.json"), "tief").has_value());
  ASSERT_TRUE(write_file_atomic(deep / "zweite.txt", "auch").has_value());

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(deep)) names.push_back(path_to_utf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Größe.json", "zweite.txt"}));

  const auto copy = dir.path() / "Kopie";
  ASSERT_TRUE(copy_dir_recursive(dir.path() / path_from_utf8("Spielstände"), copy).has_value());
  const auto copied = copy / deep.lexically_relative(dir.path() / path_from_utf8("Spielstände"));
  EXPECT_EQ(read_file(copied / path_from_utf8("Größe.json")).value_or("<missing>"), "tief");

  std::error_code ec;
  EXPECT_GT(fs::remove_all(copy, ec), 2u) << ec.message();
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(remove_dir_tree(dir.path() / path_from_utf8("Spielstände")).has_value());
  EXPECT_FALSE(fs::exists(dir.path() / path_from_utf8("Spielstände")));
}

TEST(WindowsRegistry, GpuPreferenceWrittenAndRemoved) {
  ASSERT_TRUE(platform::has_gpu_preference);
  const fs::path program = path_from_utf8("C:\\Spiele\\Jörg " + new_uuid_v4() + "\\javaw.exe");
  auto set = platform::set_high_performance_gpu({program});
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_TRUE(*set);

  wchar_t value[64] = {};
  DWORD size = sizeof value;
  const wchar_t* key = L"Software\\Microsoft\\DirectX\\UserGpuPreferences";
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, program.c_str(), RRF_RT_REG_SZ, nullptr, value, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(value), L"GpuPreference=2;");

  auto removed = platform::remove_high_performance_gpu({program});
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_TRUE(*removed);
  size = sizeof value;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key, program.c_str(), RRF_RT_REG_SZ, nullptr, value, &size),
            ERROR_FILE_NOT_FOUND);
  removed = platform::remove_high_performance_gpu({program});
  ASSERT_TRUE(removed.has_value());
  EXPECT_FALSE(*removed);
}

TEST(WindowsSelfUpdate, SwapsARunningProgramAndRemovesTheOldOne) {
  TempDir dir;
  const auto target = dir.path() / path_from_utf8("Quarn Läufer.exe");
  const auto download = dir.path() / path_from_utf8("quarn-launcher-update-1.exe");
  fs::copy_file(kChild, target);
  fs::copy_file(kChild, download);
  {
    std::ofstream mark(download, std::ios::app | std::ios::binary);
    mark << "new build";
  }
  const auto new_size = fs::file_size(download);

  ProcessOptions options;
  options.program = target;
  options.args = {"wait"};
  options.capture_stdout = true;
  auto running = Process::spawn(options);
  ASSERT_TRUE(running.has_value()) << display_app_error(running.error());
  ASSERT_EQ(running->read(Stream::Stdout).value(), "waiting\r\n");

  // The swap as the update makes it while the old program still runs: the system's replace keeps
  // a program at the target's name throughout.
  const auto old = old_file_for(target);
  EXPECT_EQ(path_to_utf8(old.filename()), "Quarn Läufer.exe.old");
  std::vector<int> steps;
  auto failed = platform::replace_program(download, target, old, [&](int step) {
    steps.push_back(step);
    EXPECT_TRUE(fs::exists(target)) << "no program at the target after step " << step;
  });
  ASSERT_FALSE(failed) << failed->error.message();
  EXPECT_FALSE(steps.empty());
  EXPECT_EQ(fs::file_size(target), new_size);
  EXPECT_FALSE(fs::exists(download));
  EXPECT_TRUE(fs::exists(old));

  // The cleanup keeps trying while the old program holds its file, and removes it once it ended.
  std::thread cleanup([old] { remove_old_exe_retrying(old, 50, std::chrono::milliseconds(100)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(running->kill().has_value());
  ASSERT_TRUE(running->wait().has_value());
  cleanup.join();
  EXPECT_FALSE(fs::exists(old));

  // The new program at the old name starts.
  ProcessOptions again;
  again.program = target;
  again.args = {"args", "3"};
  auto out = run_process(again, std::chrono::seconds(30));
  ASSERT_TRUE(out.has_value()) << display_app_error(out.error());
  EXPECT_EQ(out->status.code, 3);
}

}  // namespace
}  // namespace quarn
