#pragma once
// A game version's description as the version-metadata server publishes it. The launcher only
// reads it, strictly: every record below is read by key, unknown keys are skipped, and any
// refusal refuses the whole description.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace quarn {

// One file of the version (the client jar).
struct Download {
  std::string url;
  std::string sha1;  // held as published
  std::uint64_t size = 0;
};

struct Downloads {
  Download client;
};

// One file of a library; all four keys or none.
struct Artifact {
  std::string path;  // relative to the libraries directory, "/"-separated as published
  std::string url;
  std::string sha1;
  std::uint64_t size = 0;
};

struct LibraryDownloads {
  std::optional<Artifact> artifact;
  std::optional<Json> classifiers;  // a JSON object, held uninterpreted
};

struct RuleOs {
  std::optional<std::string> name;
  std::optional<std::string> arch;
  std::optional<std::string> version;  // never consulted by the rule evaluation
};

struct Rule {
  std::string action;
  std::optional<RuleOs> os;
};

struct Library {
  std::string name;  // maven coordinate
  std::optional<LibraryDownloads> downloads;
  // Absent and empty are different: no rules allow the library, an empty list does not.
  std::optional<std::vector<Rule>> rules;
  std::optional<Json> natives;  // a JSON object, held uninterpreted
};

// The newer form of the arguments; items are held exactly as published (strings, rule objects,
// anything else).
struct Arguments {
  std::vector<Json> game;
  std::vector<Json> jvm;
};

struct AssetIndexRef {
  std::string id;
  std::string url;
  std::string sha1;
  std::uint64_t size = 0;
  std::uint64_t total_size = 0;
};

struct JavaVersionRef {
  std::string component;
  std::uint32_t major_version = 0;
};

struct VersionMeta {
  std::string id;
  std::string main_class;
  std::optional<std::string> minecraft_arguments;
  std::optional<Arguments> arguments;
  Downloads downloads;
  std::vector<Library> libraries;
  AssetIndexRef asset_index;
  std::optional<std::string> assets;
  std::optional<JavaVersionRef> java_version;
  std::string type;  // free text, not one of the manifest's kinds
};

// Reads a whole description (UTF-8 JSON, white space around it allowed). The refusal is the JSON
// reader's text with the place it happened, e.g. "missing field `size` at libraries[3].downloads.artifact".
JsonResult<VersionMeta> parse_version_meta(std::string_view text);

// The runtime a version needs; descriptions without `javaVersion` need java-runtime-delta 21.
JavaVersionRef required_java(const VersionMeta& meta);

}  // namespace quarn
