#pragma once
// Resource and shader packs of an instance: ZIP files in "resourcepacks" and "shaderpacks",
// switched off by appending ".disabled" to the name and on by taking it off again. Nothing is
// recorded about packs besides the files themselves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

struct ResourceEntry {
  std::string filename;  // the enabled name, also for a disabled pack
  bool enabled = true;
  std::uint64_t size = 0;

  bool operator==(const ResourceEntry&) const = default;
};

// Exactly "resourcepacks" or "shaderpacks"; anything else is "invalid subdir".
Status check_pack_subdir(std::string_view subdir);

// The pack folder; InstanceNotFound for an id that is not a plain name.
Result<std::filesystem::path> instance_pack_dir(const std::filesystem::path& root, std::string_view instance_id,
                                                std::string_view subdir);

// How a listing takes ".disabled" off a name: exactly once, or as long as the name ends in it.
enum class DisabledSuffixes { One, All };

// Blocking. The regular files of `dir` named "*.zip" or "*.zip.disabled", in name order; an
// absent folder lists as empty. Errors: Io.
Result<std::vector<ResourceEntry>> list_pack_folder(const std::filesystem::path& dir, DisabledSuffixes suffixes);

Task<Result<std::vector<ResourceEntry>>> list_instance_resources(std::filesystem::path root, std::string instance_id,
                                                                 std::string subdir);
// Fetches the pack into "<name without its last extension>.part" and renames it onto the
// target only after the digest check. Returns the file name as passed. The name is checked by
// check_download_filename before anything is fetched.
Task<Result<std::string>> install_resource(HttpClient& http, std::filesystem::path root, std::string instance_id,
                                           std::string subdir, std::string url, std::string filename,
                                           std::optional<std::string> sha1);
Task<Status> set_resource_enabled(std::filesystem::path root, std::string instance_id, std::string subdir,
                                  std::string filename, bool enabled);
Task<Status> remove_instance_resource(std::filesystem::path root, std::string instance_id, std::string subdir,
                                      std::string filename);

}  // namespace quarn
