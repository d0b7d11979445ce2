// options.txt as the PvP settings and the boosts rewrite it: the lines they do not set keep their
// bytes (older game versions write Windows-1252), and a link in its place stays a link.

#include <fstream>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "support/command_harness.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) { return read_file(p).value_or("<absent>"); }

std::string created_id(CommandHarness& h) {
  return h.ok("create_instance", R"({"name":"Shared","versionId":"1.21.4"})")["id"].get<std::string>();
}

// "Münchner Server" in Windows-1252, as such a game writes its last server's name.
const std::string kCp1252Line = "lastServer:M\xFCnchner Server";
const std::string kPlayers = "lang:de_de\r\n" + kCp1252Line + "\r\nfov:70\r\n";

struct Rewrite {
  const char* name;
  std::vector<std::pair<const char*, const char*>> calls;  // command, extra arguments
  const char* set_line;                                    // a line the commands leave in the file
  bool restored;                                           // the player's bytes come back whole
};

const Rewrite kRewrites[] = {
    {"pvp settings on", {{"set_pvp_settings", R"("enable":true)"}}, "renderDistance:5\n", false},
    {"pvp settings on and off",
     {{"set_pvp_settings", R"("enable":true)"}, {"set_pvp_settings", R"("enable":false)"}},
     nullptr,
     true},
    {"ultra boost", {{"tuning_ultra_boost", nullptr}}, "renderDistance:6\n", false},
    {"revert", {{"tuning_revert_ultra_boost", nullptr}}, "renderDistance:12\n", false},
};

void run_rewrite(CommandHarness& h, const Rewrite& c, const std::string& id) {
  for (const auto& [command, extra] : c.calls) {
    std::string args = R"({"instanceId":")" + id + "\"" + (extra ? std::string(",") + extra : "") + "}";
    h.ok(command, args);
  }
}

void expect_rewritten(const Rewrite& c, const std::string& text) {
  if (c.restored) {
    EXPECT_EQ(text, kPlayers);
  } else {
    EXPECT_NE(text.find("\n" + kCp1252Line + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(c.set_line), std::string::npos) << text;
  }
}

TEST(OptionFile, EveryRewriteKeepsTheBytesOfTheLinesItDoesNotSet) {
  CommandHarness h;
  for (const auto& c : kRewrites) {
    SCOPED_TRACE(c.name);
    auto id = created_id(h);
    auto file = h.root() / "instances" / id / "options.txt";
    ASSERT_TRUE(write_file_atomic(file, kPlayers));
    run_rewrite(h, c, id);
    expect_rewritten(c, slurp(file));
  }
}

TEST(OptionFile, EveryRewriteWritesThroughALinkAndKeepsIt) {
  CommandHarness h;
  for (const auto& c : kRewrites) {
    SCOPED_TRACE(c.name);
    auto id = created_id(h);
    auto file = h.root() / "instances" / id / "options.txt";
    auto shared = h.temp() / ("shared-" + id) / "options.txt";
    ASSERT_TRUE(write_file_atomic(shared, kPlayers));
    fs::create_directories(file.parent_path());
    std::error_code ec;
    fs::create_symlink(shared, file, ec);
    if (ec) GTEST_SKIP() << "this system makes no symbolic links: " << ec.message();
    run_rewrite(h, c, id);
    EXPECT_TRUE(fs::is_symlink(file));
    expect_rewritten(c, slurp(shared));
  }
}

TEST(OptionFile, ALinkThatLeadsNowhereIsAFailureAndStaysALink) {
  CommandHarness h;
  auto id = created_id(h);
  auto dir = h.root() / "instances" / id;
  fs::create_directories(dir);
  std::error_code ec;
  fs::create_symlink(h.temp() / "gone" / "options.txt", dir / "options.txt", ec);
  if (ec) GTEST_SKIP() << "this system makes no symbolic links: " << ec.message();
  for (const char* command : {"tuning_ultra_boost", "tuning_revert_ultra_boost"}) {
    auto err = h.error(command, Json{{"instanceId", id}}.dump());
    EXPECT_EQ(err.substr(0, 4), "io: ") << command << ": " << err;
    EXPECT_TRUE(fs::is_symlink(dir / "options.txt")) << command;
  }
  EXPECT_FALSE(fs::exists(h.temp() / "gone"));
}

}  // namespace
