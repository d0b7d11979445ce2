#pragma once
// The tuning page's view of an instance's resource packs: always the folder "resourcepacks",
// a listing that takes every trailing ".disabled" off a name, and switching all packs off.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/runtime.hpp"
#include "mods/resources.hpp"

namespace quarn {

Task<Result<std::vector<ResourceEntry>>> tuning_list_resourcepacks(std::filesystem::path root, std::string instance_id);
Task<Status> tuning_set_resourcepack_enabled(std::filesystem::path root, std::string instance_id, std::string filename,
                                             bool enabled);
// Renames every entry named "*.zip" (sub-folders too) to "<name>.disabled" and returns how many
// renames succeeded; a failed rename is skipped, and so is a pack whose "<name>.disabled" is
// there already (both files stay; a warning in the log names them). An absent folder gives 0
// and stays absent.
Task<Result<std::uint64_t>> tuning_disable_all_resourcepacks(std::filesystem::path root, std::string instance_id);

}  // namespace quarn
