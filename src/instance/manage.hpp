#pragma once
// The operations of the instance list: copy, edit, create, duplicate and delete records, and
// show an instance's folder. Each changes a copy of the store and saves it under the instances
// lock before the copy replaces the store (commit_instances): a failed save changes nothing and
// is the reply. Record and folder stay in step: a new or copied record is saved only once its
// folder is there (a failed save takes that folder away again), and a folder is removed only
// after the record's removal is saved.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "settings/settings.hpp"

namespace quarn {

Task<std::vector<Instance>> copy_instance_list(Locked<InstanceStore>& instances);

// Finds the record, applies the edit and saves while the lock is held, so an edit and its save
// are never split by another task's edit. Errors: InstanceNotFound, Io, Json.
using InstanceEdit = std::function<void(Instance&)>;
Task<Status> edit_instance(const std::filesystem::path& root, Locked<InstanceStore>& instances, std::string id,
                           InstanceEdit edit);

// A new name for the record (check_instance_name first). Errors: Other, InstanceNotFound, Io,
// Json.
Task<Status> rename_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances, std::string id,
                                    std::string name);

// The memory range set_instance_ram stores: a minimum of at least 256 MB and a maximum of at
// least that minimum.
struct RamRange {
  std::uint32_t min_ram_mb;
  std::uint32_t max_ram_mb;
  bool operator==(const RamRange&) const = default;
};
RamRange floor_instance_ram(std::uint32_t min_ram_mb, std::uint32_t max_ram_mb);
Task<Status> set_instance_ram(const std::filesystem::path& root, Locked<InstanceStore>& instances, std::string id,
                              std::uint32_t min_ram_mb, std::uint32_t max_ram_mb);

// A new record with the settings' default memory: its folder, then the record saved. A name
// that check_instance_name refuses changes nothing.
Task<Result<Instance>> create_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                              Locked<AppSettings>& settings, std::string name, std::string version_id);
// A copy of the folder, then of the record (duplicate_name); an id that is no plain name is
// unknown.
Task<Result<Instance>> duplicate_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                                 std::string id);
// The record goes and is saved; then its folder is removed as far as it can be.
Task<Status> delete_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                    std::string id);

// Makes the instance's folder if needed and shows it with `opener` (else the system's program).
Task<Status> show_instance_folder(const std::filesystem::path& root, std::string instance_id,
                                  std::optional<std::filesystem::path> opener);

}  // namespace quarn
