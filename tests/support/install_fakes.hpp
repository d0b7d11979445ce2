#pragma once
// Fakes for installing versions and Java runtimes: editing a generated game's documents (with
// every digest kept right), and serving a real folder as a Java runtime with its index.

#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"

namespace quarn::testing {

// Replaces the game's description; the version's digest follows (make the manifest afterwards).
void replace_description(FakeGame& game, const Json& doc);

// Replaces the asset index; the description and the version's digest follow.
void replace_asset_index(FakeGame& game, std::string index_bytes);

struct FakeRuntimeFile {
  std::string key;  // path below the runtime folder
  FakeFile file;
};

struct FakeRuntime {
  std::string component;
  Json manifest;                       // {"files": {...}}
  FakeFile manifest_file;              // the manifest as served
  std::vector<FakeRuntimeFile> files;  // in key order
};

// A runtime manifest of every folder, file (executable when its owner may run it) and link under
// `folder`, each file served from the game's data origin by its digest.
FakeRuntime make_fake_runtime(const std::filesystem::path& folder, std::string component);

// Rebuilds `manifest_file` after `runtime.manifest` was edited by hand.
void refresh_manifest(FakeRuntime& runtime);

// {"<platform>": {"<component>": [{"manifest": {"sha1","size","url"}, "version": {...}}]}}, with
// this computer's platform key.
Json make_runtime_index(const std::vector<const FakeRuntime*>& runtimes);

void publish(FakeServer& server, const FakeRuntime& runtime);
void publish_runtime_index(FakeServer& server, const Json& index);

// `jlink --add-modules java.base` of the machine's JDK into `out`; false when it cannot be made.
bool jlink_base_runtime(const std::filesystem::path& out);

}  // namespace quarn::testing
