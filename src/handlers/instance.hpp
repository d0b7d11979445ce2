#pragma once
// The commands that list, edit, create, copy and delete instances and show an instance's
// folder (the operations of instance/manage.hpp).

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "instance/manage.hpp"

namespace quarn {

Json to_reply_json(const Instance& v);

Task<Result<std::vector<Instance>>> list_instances(const AppState& state);
Task<Status> rename_instance(std::string id, std::string name, const AppState& state);
Task<Status> set_instance_loader(std::string id, Loader loader, const AppState& state);
Task<Status> update_instance_ram(std::string id, std::uint32_t min_ram_mb, std::uint32_t max_ram_mb,
                                 const AppState& state);

Task<Result<Instance>> create_instance(std::string name, std::string version_id, const AppState& state);
Task<Result<Instance>> duplicate_instance(std::string id, const AppState& state);
Task<Status> delete_instance(std::string id, const AppState& state);
Task<Status> open_instance_folder(std::string instance_id, const AppState& state);

}  // namespace quarn
