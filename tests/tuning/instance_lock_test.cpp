// Commands that change one instance's files, sent at once to one core, as the tuning page does
// when "Boost AN" and "Zurücksetzen" are clicked in quick succession.

#include <fstream>
#include <future>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/keyed_lock.hpp"
#include "mods/mod_folder.hpp"
#include "support/command_harness.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p, std::string_view text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::set<std::string> disabled_jars(const fs::path& mods) {
  std::set<std::string> off;
  for (const auto& e : fs::directory_iterator(mods))
    if (e.path().filename().string().ends_with(".jar.disabled")) off.insert(e.path().filename().string());
  return off;
}

std::set<std::string> recorded(CommandHarness& h, const std::string& id) {
  auto meta = test::run_task(read_mod_meta(h.root(), id));
  return meta.boost_disabled.value_or(std::set<std::string>{});
}

// The boost's switch and the revert, together, many rounds: every mod the boost switched off is
// recorded as its own after each round, and so the switch-off at the end brings every one back.
TEST(InstanceLock, BoostAndRevertAtOnceLeaveEverySwitchedOffModRecorded) {
  CommandHarness h;
  auto id = h.ok("create_instance", R"({"name":"PvP","versionId":"1.21.4"})")["id"].get<std::string>();
  auto mods = h.root() / "instances" / id / "mods";
  for (int i = 0; i < 30; ++i) touch(mods / ("voicechat-" + std::to_string(i) + ".jar"));
  const std::string boost_on = Json{{"instanceId", id}, {"enable", true}}.dump();
  const std::string revert = Json{{"instanceId", id}}.dump();

  int broken_rounds = 0;
  for (int round = 0; round < 40; ++round) {
    // From a boosted folder the revert switches mods back on while the boost switches them off.
    h.ok("tuning_set_pvp_boost", boost_on);
    auto on = std::async(std::launch::async, [&] { return h.call("tuning_set_pvp_boost", boost_on); });
    auto back = std::async(std::launch::async, [&] { return h.call("tuning_revert_ultra_boost", revert); });
    EXPECT_TRUE(on.get().ok);
    EXPECT_TRUE(back.get().ok);
    auto off = disabled_jars(mods);
    auto known = recorded(h, id);
    bool all_known = std::includes(known.begin(), known.end(), off.begin(), off.end());
    if (!all_known) ++broken_rounds;
  }
  EXPECT_EQ(broken_rounds, 0);
  h.ok("tuning_set_pvp_boost", Json{{"instanceId", id}, {"enable", false}}.dump());
  EXPECT_EQ(disabled_jars(mods), std::set<std::string>{});
}

}  // namespace

// Deleting an instance waits for the operation that holds its files: its folder never goes from
// under a boost or an install, and goes once they are done.
TEST(InstanceLock, ADeleteWaitsForTheOperationOnTheInstancesFiles) {
  CommandHarness h;
  auto id = h.ok("create_instance", R"({"name":"Welt","versionId":"1.21.4"})")["id"].get<std::string>();
  auto dir = h.root() / "instances" / id;
  auto held = std::make_optional(test::run_task(lock_instance_files(*h.state().instance_files, h.root(), id)));
  auto removal = std::async(std::launch::async, [&] { return h.call("delete_instance", Json{{"id", id}}.dump()); });
  EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_TRUE(fs::exists(dir));
  held.reset();
  EXPECT_TRUE(removal.get().ok);
  EXPECT_FALSE(fs::exists(dir));
}
