#pragma once
// The Modrinth modpack archive (.mrpack): a ZIP archive with the manifest "modrinth.index.json"
// at its root and the files under "overrides/" that are copied into the new instance.
//
// Manifest records are read strictly: keys in any order, unknown keys ignored, a missing
// required key is "missing field `k`", a key given twice is "duplicate field `k`", a wrong type
// (null for a required key too) is refused, an optional key that is absent or null is absent,
// and only white space may follow the document. All such failures are Json errors.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_limits.hpp"
#include "core/error.hpp"
#include "core/json.hpp"

namespace quarn {

struct ModpackHashes {
  std::string sha1;                   // "sha1": lowercase hex, compared byte for byte
  std::optional<std::string> sha512;  // "sha512": read, never compared
};

struct ModpackEnv {
  std::optional<std::string> client;  // exactly "unsupported" means: not installed
  std::optional<std::string> server;
};

struct ModpackFile {
  std::string path;                    // relative to the instance folder; check_relative_path before use
  ModpackHashes hashes;
  std::vector<std::string> downloads;  // only the first is used
  std::optional<ModpackEnv> env;
};

struct ModpackIndex {
  std::uint32_t format_version = 0;  // "formatVersion", not interpreted
  std::string version_id;            // "versionId"
  std::string name;
  std::optional<std::string> summary;
  std::vector<ModpackFile> files;
  std::map<std::string, std::string> dependencies;  // "minecraft", "fabric-loader", ...
};

// One file under "overrides/": its name after that prefix (separators as in the archive, not yet
// checked) and its whole content.
struct ModpackOverride {
  std::string name;
  std::string content;
};

struct Mrpack {
  ModpackIndex index;
  std::vector<ModpackOverride> overrides;  // in archive order
};

// Reads a whole .mrpack held in memory (blocking work: run it on the blocking pool). Fails with
// Zip (not an archive, an entry that cannot be opened, a limit), Io (an entry's data is corrupt
// or fails its CRC-32), Other "mrpack: missing modrinth.index.json", or Json (the manifest).
// When the manifest is given more than once, the last one counts.
Result<Mrpack> read_mrpack(std::string_view archive, const ArchiveLimits& limits = {});

// The manifest alone, from its JSON text; the error is the reader's description.
JsonResult<ModpackIndex> parse_modpack_index(std::string_view text);

}  // namespace quarn
