#pragma once
// The one-click fixes of the crash dialog that need no catalogue.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"

namespace quarn {

// Raises the instance's memory limit: max_ram_mb becomes the larger of `new_max_ram_mb` and its
// min_ram_mb. The caller holds the instance store's lock until this returns, so the change and
// its save of instances.json are never split. A failed save keeps the value in memory.
// Errors: InstanceNotFound, Io, Json.
Task<Status> raise_max_ram(const std::filesystem::path& root, InstanceStore& store, std::string instance_id,
                           std::uint32_t new_max_ram_mb);

}  // namespace quarn
