#pragma once
// The one way a single mod jar is added to an instance: fetched into "<name>.jar.part" beside
// its target (with the last extension of the name replaced), checked against the expected
// SHA-1 when one is given, renamed onto the final name, and recorded in quarn-meta.json when
// catalogue data comes with it. A jar already there is fetched again and replaced.

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "mods/mod_folder.hpp"

namespace quarn {

// "sodium.jar" → "sodium.jar.part", "pack.zip" → "pack.jar.part", "fabric-api" and ".hidden"
// get ".jar.part" appended.
std::filesystem::path mod_part_path(const std::filesystem::path& target);

// One mod jar to fetch and record: where it comes from, its (enabled) file name, the digest and
// size the catalogue gives, and its catalogue metadata.
struct ModDownload {
  std::string url;
  std::string filename;
  std::optional<std::string> sha1;
  std::optional<ModEntryMeta> meta;
  std::optional<std::uint64_t> size;
};

// Errors: InstanceNotFound, "invalid filename" or "unsafe path: <name>" (check_download_filename,
// before any request), Io, Http, HashMismatch
// (the target's full path; the part file is gone and an older jar stays), Json. After success
// the jar is under `filename` (with `enabled` false switched off, as "<filename>.disabled") and,
// with `meta`, its entry equals `meta`.
// A body longer than `declared_size` (the catalogue's size of the file), or without one longer
// than kMaxFileTransferBytes, ends the transfer at once (Http) and leaves no file.
Task<Result<ModEntry>> download_mod(HttpClient& http, std::filesystem::path root, std::string instance_id,
                                    std::string url, std::string filename, std::optional<std::string> expected_sha1,
                                    std::optional<ModEntryMeta> meta,
                                    std::optional<std::uint64_t> declared_size = std::nullopt, bool enabled = true);

}  // namespace quarn
