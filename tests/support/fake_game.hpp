#pragma once
// A whole fake game version with correct digests: description, client jar, libraries (with
// rule-guarded ones that do not apply here), asset index and objects. Every file carries the URL
// of the real service it would come from; `publish` serves each at that URL's path, so a client
// whose origin overrides point the game's origins at the fake server finds them all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/fake_server.hpp"

namespace quarn::testing {

struct FakeFile {
  std::string url;  // on a real origin
  std::string bytes;
  std::string sha1;
};

struct FakeLibrary {
  std::string name;     // maven coordinate
  std::string path;     // artifact path under libraries/ ("" when it has no artifact)
  FakeFile file;        // empty url when it has no artifact
  bool applies = true;  // the rules allow it on this computer
};

struct FakeAsset {
  std::string name;  // "minecraft/sounds/fake/3.ogg"
  FakeFile file;     // its hash is file.sha1
};

struct FakeGameSpec {
  std::string id = "1.0-fake";
  std::string type = "release";
  std::string main_class = "net.quarn.fake.Main";
  std::size_t libraries = 3;      // plain libraries, allowed everywhere
  bool guarded_libraries = true;  // plus four whose rules or downloads matter (see below)
  std::size_t assets = 8;
  std::size_t asset_min_size = 4 * 1024;
  std::size_t asset_max_size = 64 * 1024;
  std::optional<std::string> client_jar;  // the jar's bytes; generated when not given
  std::optional<Json> arguments;          // the description's `arguments`; a small default
  std::optional<Json> java_version;       // {"component","majorVersion"}; absent by default
  std::uint64_t seed = 1;                 // content differs per seed
};

// The guarded libraries (with guarded_libraries): "…:other-os-only" (allowed on osx only),
// "…:not-here" (allowed, then disallowed for this OS), "…:natives-only" (classifiers, no
// artifact) and "…:here:1.0:natives-<os>" (allowed for this OS only, four-part name).
struct FakeGame {
  std::string id;
  std::string type;
  std::string version_json;
  FakeFile version;  // bytes = version_json
  std::string asset_index_id;
  FakeFile asset_index;
  FakeFile client_jar;
  std::vector<FakeLibrary> libraries;  // in the description's order
  std::vector<FakeAsset> assets;       // sorted by name

  // The version's entry in a version manifest.
  Json manifest_entry() const;
  // The libraries whose files an install fetches here, in order.
  std::vector<const FakeLibrary*> applying_libraries() const;
};

FakeGame make_fake_game(const FakeGameSpec& spec);

// {"latest": {...}, "versions": [...]} over the given games, in the given order.
Json make_manifest(const std::vector<const FakeGame*>& games);

// The path part of a URL ("https://host/a/b?c" → "/a/b?c").
std::string url_path(const std::string& url);

// Serves every file of the game at its URL's path.
void publish(FakeServer& server, const FakeGame& game);
void publish_manifest(FakeServer& server, const Json& manifest);

// Deterministic filler bytes.
std::string fake_bytes(std::size_t size, std::uint64_t seed);

}  // namespace quarn::testing
