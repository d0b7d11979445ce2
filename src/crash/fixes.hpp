#pragma once
// The one-click fixes of the crash dialog that need no catalogue, and what the catalogue fixes
// do after their download.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "core/error.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"

namespace quarn {

// Raises the instance's memory limit: max_ram_mb becomes the larger of `new_max_ram_mb` and its
// min_ram_mb. The instance store's lock is held from the change through its save of
// instances.json, so the two are never split. A failed save keeps the value in memory.
// Errors: InstanceNotFound, Io, Json.
Task<Status> raise_max_ram(const std::filesystem::path& root, Locked<InstanceStore>& instances, std::string instance_id,
                           std::uint32_t new_max_ram_mb);

// The crashing-mod fix: renames the jar `filename` of the instance's mods folder to
// "<filename>.disabled". A fix that would change nothing fails with a German reason for the
// player: the jar is switched off already, or no jar of that name is in the folder.
// Errors: "invalid filename", InstanceNotFound, Other (the reasons above), Io.
Task<Status> switch_off_crashing_mod(std::filesystem::path root, std::string instance_id, std::string filename);

// After a fix placed the jars `placed` (enabled file names) in the instance's mods folder,
// switches off every other enabled jar that declares a mod id one of them declares (`mod_id`
// when they declare none), so that the loader does not find the mod twice; a copy installed by
// hand counts as much as one from the catalogue. Nothing is placed: nothing changes.
// Errors: InstanceNotFound, Io.
Task<Status> switch_off_other_copies(std::filesystem::path root, std::string instance_id, std::set<std::string> placed,
                                     std::string mod_id);

}  // namespace quarn
