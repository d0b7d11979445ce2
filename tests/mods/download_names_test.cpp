// The file names a mod or pack download is stored under, checked before anything is fetched,
// alike on every system.

#include <gtest/gtest.h>

#include "core/http.hpp"
#include "mods/download_mod.hpp"
#include "mods/resources.hpp"
#include "support/temp_dir.hpp"

using namespace quarn;
using quarn::test::run_task;
using quarn::test::TempDir;
namespace fs = std::filesystem;

namespace {

TEST(DownloadNames, NamesNoWindowsFolderHoldsAreRefusedBeforeAnyRequest) {
  TempDir root;
  fs::create_directories(root / "instances" / "inst");
  auto http = HttpClient::create(HttpClientConfig{});
  ASSERT_TRUE(http) << http.error();
  // Nothing listens there: a request would end in a network failure, not in the name's.
  const std::string url = "https://127.0.0.1:9/file";
  for (std::string name : {"a<b.jar", "a>b.jar", "say \"hi\".jar", "a|b.zip", "what?.jar", "*.zip", "ok.jar?"}) {
    SCOPED_TRACE(name);
    auto mod = run_task(download_mod(**http, root.path(), "inst", url, name, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_FALSE(mod);
    EXPECT_EQ(display_app_error(mod.error()), "unsafe path: " + name);
    EXPECT_EQ(failure_cause(mod.error()), Cause::UnsafePath);
    auto pack = run_task(install_resource(**http, root.path(), "inst", "resourcepacks", url, name, std::nullopt));
    ASSERT_FALSE(pack);
    EXPECT_EQ(display_app_error(pack.error()), "unsafe path: " + name);
    EXPECT_EQ(failure_cause(pack.error()), Cause::UnsafePath);
  }
  // The older check comes first and keeps its text.
  for (std::string name : {"a/b.jar", "..", "c:x.jar"})
    EXPECT_EQ(display_app_error(check_download_filename(name).error()), "invalid filename") << name;
  for (std::string name : {"Grüne Blätter.zip", "a..b.jar", "sodium-0.6 (1).jar", "[1.21] pack's.zip"})
    EXPECT_TRUE(check_download_filename(name)) << name;
  EXPECT_FALSE(fs::exists(root / "instances" / "inst" / "mods"));
  EXPECT_FALSE(fs::exists(root / "instances" / "inst" / "resourcepacks"));
}

}  // namespace
