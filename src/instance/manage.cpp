#include "instance/manage.hpp"

#include <fmt/format.h>

#include "core/paths.hpp"
#include "instance/instance_files.hpp"
#include "platform/platform.hpp"

namespace quarn {

Task<std::vector<Instance>> copy_instance_list(Locked<InstanceStore>& instances) {
  std::vector<Instance> copy;
  {
    auto store = co_await instances.lock();
    copy = store->instances;
  }
  co_return copy;
}

Task<Status> edit_instance(const std::filesystem::path& root, Locked<InstanceStore>& instances, std::string id,
                           InstanceEdit edit) {
  auto store = co_await instances.lock();
  Instance* instance = find_instance(*store, id);
  if (!instance) co_return fail(AppError::instance_not_found(id));
  edit(*instance);
  co_return co_await save_instances(root, *store);
}

Task<Status> rename_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances, std::string id,
                                    std::string name) {
  if (auto named = check_instance_name(name); !named) co_return named;
  InstanceEdit edit = [&](Instance& i) { i.name = std::move(name); };
  co_return co_await edit_instance(root, instances, std::move(id), std::move(edit));
}

RamRange floor_instance_ram(std::uint32_t min_ram_mb, std::uint32_t max_ram_mb) {
  std::uint32_t min = min_ram_mb >= 256 ? min_ram_mb : 256;
  std::uint32_t max = max_ram_mb >= min ? max_ram_mb : min;
  return {min, max};
}

Task<Status> set_instance_ram(const std::filesystem::path& root, Locked<InstanceStore>& instances, std::string id,
                              std::uint32_t min_ram_mb, std::uint32_t max_ram_mb) {
  auto range = floor_instance_ram(min_ram_mb, max_ram_mb);
  InstanceEdit edit = [&](Instance& i) {
    i.min_ram_mb = range.min_ram_mb;
    i.max_ram_mb = range.max_ram_mb;
  };
  co_return co_await edit_instance(root, instances, std::move(id), std::move(edit));
}

Task<Result<Instance>> create_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                              Locked<AppSettings>& settings, std::string name, std::string version_id) {
  if (auto named = check_instance_name(name); !named) co_return fail(named.error());
  std::uint32_t min_ram = 0, max_ram = 0;
  {
    auto defaults = co_await settings.lock();
    min_ram = defaults->default_min_ram_mb;
    max_ram = defaults->default_max_ram_mb;
  }
  auto store = co_await instances.lock();
  Instance created = clone_instance(store->create(std::move(name), std::move(version_id), min_ram, max_ram));
  if (auto saved = co_await save_instances(root, *store); !saved) co_return fail(saved.error());
  auto dir = instance_dir(root, created.id);
  if (!dir) co_return fail(dir.error());
  if (auto made = co_await ensure_dir(*dir); !made) co_return fail(made.error());
  co_return created;
}

Task<Result<Instance>> duplicate_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                                 std::string id) {
  // The source directory is named by the id, so an id that is no plain name is treated as
  // unknown before anything is changed.
  if (!is_plain_name(id)) co_return fail(AppError::instance_not_found(id));
  std::optional<Instance> copy;
  {
    auto store = co_await instances.lock();
    copy = store->duplicate(id);
    if (!copy) co_return fail(AppError::instance_not_found(id));
    if (auto saved = co_await save_instances(root, *store); !saved) co_return fail(saved.error());
  }
  auto source = instance_dir(root, id);
  auto destination = instance_dir(root, copy->id);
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

Task<Status> delete_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                    std::string id) {
  auto store = co_await instances.lock();
  store->remove(id);
  if (auto saved = co_await save_instances(root, *store); !saved) co_return saved;
  if (auto dir = instance_dir(root, id)) {
    // A directory that is gone already or partly held open by a running game is no failure of
    // the delete: the record is gone and whatever is left stays on disk.
    (void)co_await run_blocking([&] { return remove_dir_tree(*dir); });
  }
  co_return Status{};
}

Task<Status> show_instance_folder(const std::filesystem::path& root, std::string instance_id,
                                  std::optional<std::filesystem::path> opener) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto program = opener.value_or(std::filesystem::path(platform::folder_opener));
  if (auto made = co_await ensure_dir(*dir); !made) co_return made;
  // The opener's verdict may take a moment: it is awaited off the command's thread.
  co_return co_await run_blocking([&]() -> Status {
    if (auto opened = platform::open_folder(*dir, program); !opened)
      return fail(AppError::other(Cause::ProgramNotStarted,
                                  fmt::format("{}: {}", platform::folder_opener_name, opened.error()),
                                  platform::folder_opener_name));
    return {};
  });
}

}  // namespace quarn
