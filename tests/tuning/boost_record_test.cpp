// The boosts' record of the mods they switched off (`boost_disabled` in quarn-meta.json) when it
// cannot be written: the reply is the failure and no mod is left off unrecorded.

#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "mods/mod_folder.hpp"
#include "support/command_harness.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
namespace fs = std::filesystem;

namespace {

// The kernel refuses every write of this process past `bytes` (EFBIG), as a full disk does;
// renames still work.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = saved_;
    capped.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &capped);
  }
  ~FileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

void touch(const fs::path& p, std::string_view text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BoostRecord, ThatCannotBeWrittenIsTheReplyAndLeavesTheModsAsTheRecordSays) {
  struct Case {
    const char* name;
    const char* on;
    const char* off;
    bool with_enable;
    // Below the record's size; the ultra boost's option and Sodium files must still fit, so that
    // the record is what fails.
    rlim_t on_cap;
  };
  const Case cases[] = {
      {"pvp boost", "tuning_set_pvp_boost", "tuning_set_pvp_boost", true, 16},
      {"ultra boost", "tuning_ultra_boost", "tuning_revert_ultra_boost", false, 700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    auto id = h.ok("create_instance", R"({"name":"PvP","versionId":"1.21.4"})")["id"].get<std::string>();
    auto mods = h.root() / "instances" / id / "mods";
    std::vector<std::string> on_names;
    for (int i = 0; i < 12; ++i) {
      on_names.push_back("voicechat-fabric-1.21.4-2.5.26-with-a-long-build-name-" + std::to_string(i) + ".jar");
      touch(mods / on_names.back());
    }
    std::sort(on_names.begin(), on_names.end());
    std::vector<std::string> off_names;
    for (const auto& n : on_names) off_names.push_back(n + ".disabled");
    auto args = [&](bool enable) {
      Json a{{"instanceId", id}};
      if (c.with_enable) a["enable"] = enable;
      return a.dump();
    };

    {
      FileSizeCap cap(c.on_cap);
      auto err = h.error(c.on, args(true));
      EXPECT_EQ(err.substr(0, 4), "io: ") << err;
    }
    EXPECT_EQ(names_in(mods), on_names) << "switched off without a record";
    EXPECT_EQ(h.ok("list_instances")[0]["pvp_boost_enabled"], false);

    h.ok(c.on, args(true));
    EXPECT_EQ(names_in(mods), off_names);

    {
      FileSizeCap cap(16);
      auto err = h.error(c.off, args(false));
      EXPECT_EQ(err.substr(0, 4), "io: ") << err;
    }
    EXPECT_EQ(names_in(mods), off_names) << "back on while the record still names them off";
    auto meta = test::run_task(read_mod_meta(h.root(), id));
    EXPECT_EQ(meta.boost_disabled, std::set<std::string>(off_names.begin(), off_names.end()));

    h.ok(c.off, args(false));
    EXPECT_EQ(names_in(mods), on_names);
  }
}

}  // namespace
