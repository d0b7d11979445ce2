#pragma once
// The Modrinth modpack archive (.mrpack): a ZIP archive with the manifest "modrinth.index.json"
// at its root and the files under "overrides/", then "client-overrides/", that are copied into
// the new instance ("server-overrides/" and every other entry are never opened).
//
// Manifest records are read strictly: keys in any order, unknown keys ignored, a missing
// required key is "missing field `k`", a key given twice is "duplicate field `k`", a wrong type
// (null for a required key too) is refused, an optional key that is absent or null is absent,
// and only white space may follow the document. All such failures are Json errors.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_limits.hpp"
#include "archive/zip_reader.hpp"
#include "core/error.hpp"
#include "core/json.hpp"

namespace quarn {

struct ModpackHashes {
  std::string sha1;                   // "sha1": lowercase hex, compared byte for byte
  std::optional<std::string> sha512;  // "sha512": lowercase hex, compared byte for byte when given
};

struct ModpackEnv {
  std::optional<std::string> client;  // exactly "unsupported" means: not installed
  std::optional<std::string> server;
};

struct ModpackFile {
  std::string path;  // relative to the instance folder; check_relative_path before use
  ModpackHashes hashes;
  std::vector<std::string> downloads;  // only the first is used
  std::optional<ModpackEnv> env;
  std::optional<std::uint64_t> file_size;  // "fileSize": the most a download of it may bring
};

struct ModpackIndex {
  std::uint32_t format_version = 0;  // "formatVersion", not interpreted
  std::string version_id;            // "versionId"
  std::string name;
  std::optional<std::string> summary;
  std::vector<ModpackFile> files;
  std::map<std::string, std::string> dependencies;  // "minecraft", "fabric-loader", ...
};

// One override file: its name below its folder (separators as in the archive, not yet checked)
// and its entry, streamed out with read_override when it is written.
struct ModpackOverride {
  std::string name;
  std::size_t entry = 0;
  std::uint64_t size = 0;  // as the archive declares it; the read holds the data to it
};

struct Mrpack {
  ModpackIndex index;
  // The files of "overrides/" in archive order, then those of "client-overrides/" in archive
  // order: written in this order, a client file replaces a common one of the same name.
  std::vector<ModpackOverride> overrides;
};

// Reads the manifest of an opened .mrpack and lists its override files (blocking). Only the
// manifest and the override entries are opened; the manifest is refused unread when it declares
// more than the archive's max_manifest_bytes, and the override files together may declare at most
// max_overrides_bytes. Fails with Zip (an entry that cannot be opened, a limit), Io (the
// manifest's data is corrupt or fails its CRC-32), Other "mrpack: missing modrinth.index.json",
// or Json (the manifest). When the manifest is given more than once, the last one counts.
Result<Mrpack> read_mrpack(zip::Archive& archive, const ArchiveLimits& limits = {});

// Streams one override's content to `write`, piece by piece; the data is checked against its
// declared size and CRC-32 on the way (Io, naming the entry). A failure of `write` ends the read
// and is returned as it is.
using OverrideSink = std::function<Status(std::span<const std::byte>)>;
Status read_override(zip::Archive& archive, const ModpackOverride& file, const OverrideSink& write);

// The manifest alone, from its JSON text; the error is the reader's description.
JsonResult<ModpackIndex> parse_modpack_index(std::string_view text);

}  // namespace quarn
