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
  InstanceStore next = *store;
  Instance* instance = find_instance(next, id);
  if (!instance) co_return fail(AppError::instance_not_found(id));
  edit(*instance);
  co_return co_await commit_instances(root, *store, std::move(next));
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
  InstanceStore next = *store;
  Instance created = clone_instance(next.create(std::move(name), std::move(version_id), min_ram, max_ram));
  auto dir = instance_dir(root, created.id);
  if (!dir) co_return fail(dir.error());
  // The folder first: a record is never listed without it. A new id names no folder yet, so a
  // failed save takes away only what this call made.
  if (auto made = co_await ensure_dir(*dir); !made) co_return fail(made.error());
  if (auto saved = co_await commit_instances(root, *store, std::move(next)); !saved) {
    (void)co_await run_blocking([&] { return remove_dir_tree(*dir); });
    co_return fail(saved.error());
  }
  co_return created;
}

Task<Result<Instance>> duplicate_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                                 std::string id) {
  // The source directory is named by the id, so an id that is no plain name is treated as
  // unknown before anything is changed.
  if (!is_plain_name(id)) co_return fail(AppError::instance_not_found(id));
  std::optional<Instance> source_record;
  {
    auto store = co_await instances.lock();
    if (auto* found = find_instance(*store, id)) source_record = clone_instance(*found);
  }
  if (!source_record) co_return fail(AppError::instance_not_found(id));
  // The new record as InstanceStore::duplicate makes it (a new id, no last start); its name is
  // chosen when it is recorded.
  InstanceStore scratch;
  scratch.instances.push_back(*source_record);
  Instance copy = std::move(*scratch.duplicate(id));
  auto source = instance_dir(root, id);
  auto destination = instance_dir(root, copy.id);
  if (!source) co_return fail(source.error());
  if (!destination) co_return fail(destination.error());
  // The folder is copied before the record is saved, outside the lock (a world can take long):
  // the copy is listed only once its folder is whole, and a failed copy or save leaves no
  // folder behind.
  auto copied = co_await run_blocking([&]() -> Status {
    std::error_code ec;
    (void)fs::status(*source, ec);
    if (ec) return ensure_dir_sync(*destination);
    return copy_dir_recursive(*source, *destination);
  });
  Status recorded = copied;
  if (recorded) {
    auto store = co_await instances.lock();
    InstanceStore next = *store;
    if (!find_instance(next, id)) {
      recorded = fail(AppError::instance_not_found(id));
    } else {
      // Named against the store as it is now: another copy may have been made meanwhile.
      copy.name = duplicate_name(next, source_record->name);
      next.instances.push_back(copy);
      recorded = co_await commit_instances(root, *store, std::move(next));
    }
  }
  if (!recorded) {
    (void)co_await run_blocking([&] { return remove_dir_tree(*destination); });
    co_return fail(recorded.error());
  }
  co_return copy;
}

Task<Status> delete_instance_record(const std::filesystem::path& root, Locked<InstanceStore>& instances,
                                    std::string id) {
  auto store = co_await instances.lock();
  InstanceStore next = *store;
  next.remove(id);
  // The folder with the worlds goes only once the record's removal is saved: a failed save
  // keeps the instance listed with everything in it.
  if (auto saved = co_await commit_instances(root, *store, std::move(next)); !saved) co_return saved;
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
