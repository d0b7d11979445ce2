#pragma once
// A synthetic Forge/NeoForge installer for tests: its processor and loader classes are compiled
// here, the archive is written by Python's zipfile (so hostile entry names can be stored), and a
// loopback maven serves the archive, its ".sha1" and the libraries the profiles name.

#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "support/fake_server.hpp"

namespace quarn::testing {

struct ModdedJars {
  std::string processor;  // net.quarn.proc.Patch (Main-Class), needs dep on its class path
  std::string dep;        // net.quarn.dep.Helper
  std::string loader;     // net.quarn.forge.Boot: prints "main class …", class path, arguments; exits 7
};

// Compiles the three jars once per work folder.
ModdedJars build_modded_jars(const std::filesystem::path& work);

struct FakeInstaller {
  Json version;          // version.json
  Json install_profile;  // install_profile.json
  std::string bytes;     // the archive
};

// An installer for `loader_version` whose libraries come from `maven_origin` (a real origin that
// the tests point at the fake): the processor jar in the payload, its dependency by artifact URL
// with a digest, a library by coordinate from the repository. With `failing_processor` the last
// processor exits with status 3.
FakeInstaller make_installer(const ModdedJars& jars, const std::filesystem::path& work, const std::string& game_version,
                             const std::string& loader_version, const std::string& maven_origin,
                             bool legacy_arguments = false, bool failing_processor = false);

// Writes the archive with these entries (name → bytes) through Python's zipfile.
std::string write_zip(const std::filesystem::path& work,
                      const std::vector<std::pair<std::string, std::string>>& entries);

// Serves the installer at `installer_path` with its ".sha1", and the repository libraries.
void publish_installer(FakeServer& server, const std::string& installer_path, const FakeInstaller& installer,
                       const ModdedJars& jars);

}  // namespace quarn::testing
