#pragma once
// The installation shared by Fabric and Quilt: both publish a loader list and, per game version
// and loader version, a launch profile naming the main class, the libraries and extra arguments.
// The two differ only in the values of MetaLoaderKind.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/progress.hpp"
#include "core/runtime.hpp"
#include "loader/loader_profile.hpp"

namespace quarn {

struct MetaLoaderKind {
  std::string_view record_prefix;       // "Fabric": record names in refusal texts
  std::string_view dir_suffix;          // "-fabric": versions/<game version><suffix>
  std::string_view profile_file;        // "fabric-version.json"
  std::string_view stage_prefix;        // "fabric": "<prefix>-ready", "-meta", "-libs"
  std::string_view meta_origin;         // "https://meta.fabricmc.net"
  std::string_view meta_path;           // "/v2/versions/loader"
  std::string_view default_main_class;  // when the launch profile names none
  std::string_view default_repository;  // the base of libraries without "url"
  std::string_view no_stable_text;      // "no stable Fabric loader"
  bool entries_have_stable = true;      // Fabric lists "stable"; Quilt's choice reads the text
  // The loader version to install, from the list in the order served; nothing when none fits.
  std::optional<std::string> (*choose_version)(const std::vector<struct MetaLoaderEntry>&) = nullptr;
};

struct MetaLoaderEntry {
  std::string version;
  bool stable = false;
};

struct MetaLibrary {
  std::string name;
  std::optional<std::string> url;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;  // bytes, when the service gives them
};

struct MetaArgs {
  std::vector<Json> game;
  std::vector<Json> jvm;
};

struct MetaProfile {
  Json main_class;  // any value; null included
  std::vector<MetaLibrary> libraries;
  std::optional<MetaArgs> arguments;
};

// Readers of the service's answers. A key given twice anywhere is refused.
JsonResult<std::vector<MetaLoaderEntry>> parse_loader_list(const MetaLoaderKind& kind, std::string_view text);
JsonResult<MetaProfile> parse_launch_profile(const MetaLoaderKind& kind, std::string_view text);

// The string elements of a list, in order.
std::vector<std::string> collect_string_args(const std::vector<Json>& values);

// "mainClass" as a string, or its "client" member when that is a string, else the kind's default.
std::string choose_main_class(const MetaLoaderKind& kind, const Json& main_class);

// The whole installation step of Fabric or Quilt for one game version.
Task<Result<LoaderProfile>> install_meta_loader(const MetaLoaderKind& kind, std::shared_ptr<HttpClient> http,
                                                std::filesystem::path root, std::string version_id,
                                                ProgressReporter reporter);

}  // namespace quarn
