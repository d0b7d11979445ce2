#pragma once
// The maker's hardcore pack: a manifest of mod jars on the maker's download server. Running it
// moves conflicting and duplicate jars out of the way ("<name>.disabled-konflikt" /
// "<name>.disabled-duplikat") and downloads every listed jar that is missing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"
#include "core/json.hpp"
#include "core/keyed_lock.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "settings/settings.hpp"
#include "tuning/results.hpp"

namespace quarn {

inline constexpr std::string_view kHardcoreManifestPath = "/hardcore-mods/manifest.json";
extern const std::vector<std::string_view> HARDCORE_CONFLICT_IDS;

struct HardcoreMod {
  std::string file;
  std::string url;
  std::optional<std::string> sha1;
};

struct HardcoreManifest {
  std::vector<HardcoreMod> mods;
};

JsonResult<HardcoreManifest> parse_hardcore_manifest(std::string_view text);

// Lower-cased (full Unicode) with every "+" replaced by "_".
std::string hardcore_normalised_name(std::string_view file_name);

// `download_server` is the maker's server base (launcher-config.json); without one the pack is
// not fetched and the error says so. Errors: Io (mods folder), Http (manifest); everything else is
// reported in the result.
Task<Result<HardcoreInstallResult>> install_hardcore_pack(HttpClient& http, std::filesystem::path root,
                                                          std::optional<std::string> download_server,
                                                          std::string instance_id);

// Finds or creates the instance "Hardcore Server" (kMakerServerVersion, the default memory of the
// settings), switches it to Fabric, saves the store, then runs the pack; the store lock is not
// held during the downloads. A failed save changes nothing (a new record's folder goes again).
// A run that brings nothing leaves nothing behind: when the pack fails, a new record goes again
// with its folder and an existing one gets its loader back; a new record into which none of the
// pack's jars came goes as well, and the reply is then the first jar's failure.
// The pack runs under the instance's lock of `instance_files` (lock_instance_files).
// Errors: Io, Json (the store), and those of install_hardcore_pack.
Task<Result<HardcoreInstallResult>> install_hardcore_instance(HttpClient& http, std::filesystem::path root,
                                                              std::optional<std::string> download_server,
                                                              Locked<InstanceStore>& instances,
                                                              Locked<AppSettings>& settings,
                                                              KeyedLocks& instance_files);

}  // namespace quarn
