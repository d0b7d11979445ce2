#pragma once
// The Forge/NeoForge installer archive ("installer.jar"): its two profiles, its libraries, its
// "maven/" payload and the data files named by the install profile. The archive functions block;
// callers run them on the blocking pool.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace quarn {

struct InstallerLibrary {
  std::string name;
  std::string path;  // below the libraries folder, "/" separated, always a plain relative path
  std::optional<std::string> url;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;  // the artifact's "size" when it is a whole number
};

// group/as/dirs/artifact/version/artifact-version[-classifier].extension from
// "group:artifact:version[:classifier[:extension]]"; a last field "x@ext" gives the extension ext.
// A name with fewer than three fields comes back unchanged.
std::string modded_maven_path(std::string_view name);

// One element of a "libraries" array; nothing for an unusable one.
std::optional<InstallerLibrary> parse_installer_library(const Json& value);

// The install profile's libraries, then the version description's, in document order.
std::vector<InstallerLibrary> installer_library_list(const Json& version, const Json& install_profile);

// ("version.json", "install_profile.json") of the archive.
Result<std::pair<Json, Json>> read_installer_profiles(const std::filesystem::path& installer);

// The SHA-1 a library of `listed` gives for the file at `path` (lower case); the first non-empty
// one when several name the path.
std::optional<std::string> listed_sha1(const std::vector<InstallerLibrary>& listed, std::string_view path);

// Copies every "maven/" file entry to the same relative path below `libraries`. A file already
// there is kept when it has the SHA-1 that `listed` gives for its path or, where none is given,
// when it holds the entry's bytes; any other copy (damaged, stale) is replaced by the entry. An
// entry without the listed SHA-1 is no verified copy: HashMismatch naming the file, which stays
// as it was. Names that are directories or not plain relative paths are skipped.
Status extract_installer_maven(const std::filesystem::path& installer, const std::filesystem::path& libraries,
                               const std::vector<InstallerLibrary>& listed);

// After the downloads, the payload and the processors: every file of `listed` that names a SHA-1
// and no download address (payload and processor files; downloads are checked as they arrive)
// must have it where it is present. HashMismatch naming the first that does not.
Status check_listed_libraries(const std::filesystem::path& libraries, const std::vector<InstallerLibrary>& listed);

// Writes one named entry to `destination`.
Status extract_installer_entry(const std::filesystem::path& installer, std::string_view entry,
                               const std::filesystem::path& destination);

// True when `file` holds exactly the bytes of the archive's "maven/<relative>" entry.
bool matches_installer_payload(const std::filesystem::path& installer, std::string_view relative,
                               const std::filesystem::path& file);

// Writes `bytes` through a temporary file beside `path` and a rename.
Status write_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quarn
