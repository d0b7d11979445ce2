// Instance ids from outside: only the form the launcher gives out names an instance. Windows
// reads "<id>." and "<id> " as the folder "<id>", and "..." or " " as no folder of its own, so
// every other text is refused before a command looks at the disk.

#include <fstream>

#include <gtest/gtest.h>

#include "instance/instance.hpp"
#include "support/command_harness.hpp"

using namespace quarn;
using quarn::test::CommandHarness;
namespace fs = std::filesystem;

namespace {

TEST(InstanceIds, OnlyTheFormTheLauncherGivesOutIsAnId) {
  const std::string made = "3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5b";
  EXPECT_TRUE(is_instance_id(made));
  for (int i = 0; i < 50; ++i) {
    InstanceStore store;
    auto id = store.create("n", "1", 1, 2).id;
    EXPECT_TRUE(is_instance_id(id)) << id;
  }
  for (const std::string& other : {
           made + ".",
           made + " ",
           " " + made,
           made + "/..",
           "../" + made,
           std::string("3F2B8C1E-7A4D-4E9F-8B6A-0C1D2E3F4A5B"),  // upper case
           std::string("3f2b8c1e-7a4d-1e9f-8b6a-0c1d2e3f4a5b"),  // version 1
           std::string("3f2b8c1e-7a4d-4e9f-cb6a-0c1d2e3f4a5b"),  // another variant
           std::string("3f2b8c1e7a4d4e9f8b6a0c1d2e3f4a5b"),      // no dashes
           std::string("3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5g"),
           std::string("{3f2b8c1e-7a4d-4e9f-8b6a-0c1d2e3f4a5}"),
           std::string("..."),
           std::string(" "),
           std::string("."),
           std::string(".."),
           std::string(""),
           std::string("inst"),
       }) {
    EXPECT_FALSE(is_instance_id(other)) << other;
  }
}

// Every command that takes an instance id refuses another form as its argument, naming it,
// before it runs: an instance and its folder stay as they were.
TEST(InstanceIds, EveryCommandRefusesAnotherFormAndTouchesNothing) {
  CommandHarness h;
  auto made = h.ok("create_instance", R"({"name":"A","versionId":"1.21"})");
  const std::string id = made["id"].get<std::string>();
  const fs::path dir = h.root() / "instances" / id;
  std::ofstream(dir / "options.txt") << "fov:90";
  const auto stored = read_file(h.root() / "instances.json").value();

  const std::vector<std::pair<std::string, std::string>> commands = {
      {"rename_instance", "id"},
      {"set_instance_loader", "id"},
      {"update_instance_ram", "id"},
      {"duplicate_instance", "id"},
      {"delete_instance", "id"},
      {"open_instance_folder", "instanceId"},
      {"launch_instance", "instanceId"},
      {"stop_instance", "instanceId"},
      {"list_instance_mods", "instanceId"},
      {"remove_instance_mod", "instanceId"},
      {"set_mod_enabled", "instanceId"},
      {"list_instance_resources", "instanceId"},
      {"install_resource", "instanceId"},
      {"remove_instance_resource", "instanceId"},
      {"set_resource_enabled", "instanceId"},
      {"set_pvp_settings", "instanceId"},
      {"tuning_set_pvp_boost", "instanceId"},
      {"tuning_list_resourcepacks", "instanceId"},
      {"tuning_set_resourcepack_enabled", "instanceId"},
      {"tuning_disable_all_resourcepacks", "instanceId"},
      {"tuning_ultra_boost", "instanceId"},
      {"tuning_revert_ultra_boost", "instanceId"},
      {"tuning_install_lag_fix", "instanceId"},
      {"tuning_mega_boost", "instanceId"},
      {"fps_boost", "instanceId"},
      {"analyze_crash", "instanceId"},
      {"fix_missing_mod", "instanceId"},
      {"fix_outdated_mod", "instanceId"},
      {"fix_crashing_mod", "instanceId"},
      {"fix_oom", "instanceId"},
  };
  for (const std::string& bad : {id + ".", id + " ", std::string("..."), std::string(" "), std::string("..")}) {
    for (const auto& [command, key] : commands) {
      SCOPED_TRACE(command + " " + bad);
      auto err = h.error(command, Json{{key, bad}}.dump());
      EXPECT_EQ(err, "invalid args `" + key + "` for command `" + command + "`: `" + bad + "` is not an instance id");
    }
    SCOPED_TRACE("install_mod " + bad);
    Json args{{"instance_id", bad}, {"url", "https://cdn.modrinth.com/a.jar"}, {"filename", "a.jar"}};
    auto err = h.error("install_mod", Json{{"args", args}}.dump());
    EXPECT_NE(err.find("`" + bad + "` is not an instance id"), std::string::npos) << err;
  }
  EXPECT_EQ(h.call("delete_instance", Json{{"id", id + "."}}.dump()).failure,
            R"({"kind":"bad_argument","subject":"delete_instance"})");
  EXPECT_EQ(read_file(h.root() / "instances.json").value(), stored);
  EXPECT_EQ(read_file(dir / "options.txt").value_or("<gone>"), "fov:90");
  ASSERT_EQ(h.ok("list_instances").size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(h.root() / "instances"), fs::directory_iterator()), 1);
  // The id as given out still works.
  EXPECT_EQ(h.ok("delete_instance", Json{{"id", id}}.dump()), nullptr);
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
