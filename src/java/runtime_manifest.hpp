#pragma once
// The two documents of a managed Java runtime: the runtime index (platform → component → the
// address of its file list) and the runtime manifest (every file, folder and link of it).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace quarn {

inline constexpr std::string_view kJavaRuntimeIndexPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

struct RuntimeManifestRef {
  std::string url;
  std::optional<std::string> sha1;  // given by the index as the manifest's digest
};

// index[platform][component][0].manifest.url. Other "no Mojang JRE for component=… platform=…"
// when any step of that lookup finds nothing or the wrong kind of value.
Result<RuntimeManifestRef> find_runtime_manifest(const Json& index, std::string_view platform,
                                                 std::string_view component);

enum class RuntimeEntryKind { Directory, File, Link, Other };

struct RuntimeEntry {
  std::string key;                 // as written: a path below the runtime folder
  std::filesystem::path relative;  // the checked form of `key`
  RuntimeEntryKind kind = RuntimeEntryKind::Other;
  std::string url;                    // File
  std::string sha1;                   // File
  std::optional<std::uint64_t> size;  // File, when the manifest gives it
  bool executable = false;            // File
  std::string link_target;            // Link, relative to the link's folder
};

// The entries of `files`, in ascending byte order of their keys (a folder before what it
// holds). Every key is checked before anything is done with any of them.
Result<std::vector<RuntimeEntry>> read_runtime_manifest(const Json& manifest);

}  // namespace quarn
