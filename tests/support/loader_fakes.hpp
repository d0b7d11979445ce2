#pragma once
// Loopback fakes of the Fabric and Quilt services, built from the published-shape documents in
// tests/fixtures/loaders: the loader list, the launch profile of one loader version for one game
// version, and every library of that profile (with the "<jar>.sha1" file a maven publishes
// beside it). Digests named in the profile are those of the bytes served.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/fake_server.hpp"

namespace quarn::testing {

struct FakeLoaderLibrary {
  std::string name;
  std::string path;  // the served path of the jar
  std::string bytes;
  std::string sha1;
  bool sha1_in_profile = false;
};

struct FakeLoaderService {
  std::string list_path;
  Json list;
  std::string profile_path;
  Json profile;
  std::vector<FakeLoaderLibrary> libraries;  // in the profile's order

  const FakeLoaderLibrary& library(std::string_view name) const;
  // Adds a library record (and its bytes) at the end of the profile.
  void add_library(std::string name, std::string base_url, std::string bytes, bool with_sha1);
};

// A fixture document of tests/fixtures/loaders.
Json loader_fixture(const std::string& name);

// The service of a fixture list and profile, served for `game_version` and the profile's loader
// version (`loader_version`, as the list chooses it). The library named `loader_jar_name` gets
// `loader_jar` as its bytes, the others filler.
FakeLoaderService make_loader_service(const std::string& list_fixture, const std::string& profile_fixture,
                                      const std::string& meta_path, const std::string& game_version,
                                      const std::string& loader_version, const std::string& loader_jar_name,
                                      std::optional<std::string> loader_jar = std::nullopt);

// Fabric 0.16.9 and Quilt 0.27.1 for `game_version`.
FakeLoaderService fabric_service(const std::string& game_version, std::optional<std::string> loader_jar = std::nullopt);
FakeLoaderService quilt_service(const std::string& game_version, std::optional<std::string> loader_jar = std::nullopt);

void publish(FakeServer& server, const FakeLoaderService& service);

// origin_overrides pointing every loader origin at `server`.
Json loader_services_overrides(const FakeServer& server);

// A jar holding the two loaders' client main classes: each prints "main class <its name>", then
// "class path" and every entry of its class path on a line of its own, then its arguments,
// and exits with status 7.
std::string build_loader_main_jar(const std::filesystem::path& work);

}  // namespace quarn::testing
