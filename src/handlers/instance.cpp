#include "handlers/instance.hpp"

#include "core/keyed_lock.hpp"

namespace quarn {

Json to_reply_json(const Instance& v) { return instance_to_json(v); }

Task<Result<std::vector<Instance>>> list_instances(const AppState& state) {
  co_return co_await copy_instance_list(*state.instances);
}

Task<Status> rename_instance(std::string id, std::string name, const AppState& state) {
  co_return co_await rename_instance_record(*state.root, *state.instances, std::move(id), std::move(name));
}

Task<Status> set_instance_loader(std::string id, Loader loader, const AppState& state) {
  InstanceEdit edit = [&](Instance& i) { i.loader = loader; };
  co_return co_await edit_instance(*state.root, *state.instances, std::move(id), std::move(edit));
}

Task<Status> update_instance_ram(std::string id, std::uint32_t min_ram_mb, std::uint32_t max_ram_mb,
                                 const AppState& state) {
  co_return co_await set_instance_ram(*state.root, *state.instances, std::move(id), min_ram_mb, max_ram_mb);
}

Task<Result<Instance>> create_instance(std::string name, std::string version_id, const AppState& state) {
  co_return co_await create_instance_record(*state.root, *state.instances, *state.settings, std::move(name),
                                            std::move(version_id));
}

// The copy is taken while nothing changes the instance's files, so it never holds half a boost.
Task<Result<Instance>> duplicate_instance(std::string id, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, id);
  co_return co_await duplicate_instance_record(*state.root, *state.instances, std::move(id));
}

// A boost or an install running on the instance ends before its folder goes, so none of them
// writes into a folder that has just been removed.
Task<Status> delete_instance(std::string id, const AppState& state) {
  auto held = co_await lock_instance_files(*state.instance_files, *state.root, id);
  co_return co_await delete_instance_record(*state.root, *state.instances, std::move(id));
}

Task<Status> open_instance_folder(std::string instance_id, const AppState& state) {
  // launcher-config.json may name another program to show folders with (tests record its call).
  co_return co_await show_instance_folder(*state.root, std::move(instance_id), state.config->folder_opener);
}

}  // namespace quarn
