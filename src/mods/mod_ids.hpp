#pragma once
// The mod ids a jar declares in its own metadata: "id" of fabric.mod.json, "quilt_loader"."id"
// of quilt.mod.json, and "modId" of every [[mods]] table of META-INF/mods.toml and
// META-INF/neoforge.mods.toml. Jars nested inside a jar are not looked into. Only ids made of
// the characters a loader allows (A-Z, a-z, 0-9, "-", "_") count, so an unfilled template such
// as "${mod_id}" declares nothing.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_reader.hpp"

namespace quarn {

// A metadata file larger than this declares nothing.
inline constexpr std::uint64_t kModMetadataMaxBytes = 1u << 20;

// The ids in the order of the files above, each once. Nothing when the jar cannot be read as a
// ZIP archive or declares no id; a metadata file that cannot be read or parsed adds nothing.
std::vector<std::string> declared_mod_ids(zip::Archive& jar);
// Opens the file (blocking) and reads it as above.
std::vector<std::string> declared_mod_ids(const std::filesystem::path& jar);

// The "modId" values of the [[mods]] tables of a mods.toml text, in order (a byte-order mark at
// its start is read past).
std::vector<std::string> mods_toml_ids(std::string_view text);

}  // namespace quarn
