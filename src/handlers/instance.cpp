#include "handlers/instance.hpp"

#include <fmt/format.h>

#include "core/paths.hpp"
#include "instance/instance_files.hpp"
#include "platform/platform.hpp"

namespace quarn {

Json to_reply_json(const Instance& v) { return instance_to_json(v); }

namespace {

// Finds the record, applies the edit and saves while the lock is held, so an edit and its
// save are never split by another task's edit.
template <class Edit>
Task<Status> edit_instance(const AppState& state, const std::string& id, Edit edit) {
  auto store = co_await state.instances->lock();
  Instance* instance = find_instance(*store, id);
  if (!instance) co_return fail(AppError::instance_not_found(id));
  edit(*instance);
  co_return co_await save_instances(*state.root, *store);
}

// launcher-config.json may name another program to show folders with (tests record its call).
Result<fs::path> folder_opener(const LauncherConfig& config) {
  return config.folder_opener.value_or(fs::path(platform::folder_opener));
}

}  // namespace

RamRange floor_instance_ram(std::uint32_t min_ram_mb, std::uint32_t max_ram_mb) {
  std::uint32_t min = min_ram_mb >= 256 ? min_ram_mb : 256;
  std::uint32_t max = max_ram_mb >= min ? max_ram_mb : min;
  return {min, max};
}

Task<Result<std::vector<Instance>>> list_instances(const AppState& state) {
  std::vector<Instance> copy;
  {
    auto store = co_await state.instances->lock();
    copy = store->instances;
  }
  co_return copy;
}

Task<Status> rename_instance(std::string id, std::string name, const AppState& state) {
  co_return co_await edit_instance(state, id, [&](Instance& i) { i.name = std::move(name); });
}

Task<Status> set_instance_loader(std::string id, Loader loader, const AppState& state) {
  co_return co_await edit_instance(state, id, [&](Instance& i) { i.loader = loader; });
}

Task<Status> update_instance_ram(std::string id, std::uint32_t min_ram_mb, std::uint32_t max_ram_mb,
                                 const AppState& state) {
  auto range = floor_instance_ram(min_ram_mb, max_ram_mb);
  co_return co_await edit_instance(state, id, [&](Instance& i) {
    i.min_ram_mb = range.min_ram_mb;
    i.max_ram_mb = range.max_ram_mb;
  });
}

Task<Result<Instance>> create_instance(std::string name, std::string version_id, const AppState& state) {
  std::uint32_t min_ram = 0, max_ram = 0;
  {
    auto settings = co_await state.settings->lock();
    min_ram = settings->default_min_ram_mb;
    max_ram = settings->default_max_ram_mb;
  }
  auto store = co_await state.instances->lock();
  Instance created = clone_instance(store->create(std::move(name), std::move(version_id), min_ram, max_ram));
  if (auto saved = co_await save_instances(*state.root, *store); !saved) co_return fail(saved.error());
  auto dir = instance_dir(*state.root, created.id);
  if (!dir) co_return fail(dir.error());
  if (auto made = co_await ensure_dir(*dir); !made) co_return fail(made.error());
  co_return created;
}

Task<Result<Instance>> duplicate_instance(std::string id, const AppState& state) {
  // The source directory is named by the id, so an id that is no plain name is treated as
  // unknown before anything is changed.
  if (!is_plain_name(id)) co_return fail(AppError::instance_not_found(id));
  std::optional<Instance> copy;
  {
    auto store = co_await state.instances->lock();
    copy = store->duplicate(id);
    if (!copy) co_return fail(AppError::instance_not_found(id));
    if (auto saved = co_await save_instances(*state.root, *store); !saved) co_return fail(saved.error());
  }
  auto source = instance_dir(*state.root, id);
  auto destination = instance_dir(*state.root, copy->id);
  if (!source) co_return fail(source.error());
  if (!destination) co_return fail(destination.error());
  auto copied = co_await run_blocking([&]() -> Status {
    std::error_code ec;
    (void)fs::status(*source, ec);
    if (ec) return ensure_dir_sync(*destination);
    return copy_dir_recursive(*source, *destination);
  });
  if (!copied) co_return fail(copied.error());
  co_return std::move(*copy);
}

Task<Status> delete_instance(std::string id, const AppState& state) {
  auto store = co_await state.instances->lock();
  store->remove(id);
  if (auto saved = co_await save_instances(*state.root, *store); !saved) co_return saved;
  if (auto dir = instance_dir(*state.root, id)) {
    // A directory that is gone already or partly held open by a running game is no failure of
    // the delete: the record is gone and whatever is left stays on disk.
    (void)co_await run_blocking([&] { return remove_dir_tree(*dir); });
  }
  co_return Status{};
}

Task<Status> open_instance_folder(std::string instance_id, const AppState& state) {
  auto dir = instance_dir(*state.root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto opener = folder_opener(*state.config);
  if (!opener) co_return fail(opener.error());
  if (auto made = co_await ensure_dir(*dir); !made) co_return made;
  if (auto opened = platform::open_folder(*dir, *opener); !opened)
    co_return fail(AppError::other(fmt::format("{}: {}", platform::folder_opener_name, opened.error())));
  co_return Status{};
}

}  // namespace quarn
