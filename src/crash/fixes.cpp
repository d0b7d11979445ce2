#include "crash/fixes.hpp"

#include <algorithm>

namespace quarn {

Task<Status> raise_max_ram(const std::filesystem::path& root, InstanceStore& store, std::string instance_id,
                           std::uint32_t new_max_ram_mb) {
  Instance* instance = find_instance(store, instance_id);
  if (!instance) co_return fail(AppError::instance_not_found(std::move(instance_id)));
  instance->max_ram_mb = std::max(new_max_ram_mb, instance->min_ram_mb);
  co_return co_await save_instances(root, store);
}

}  // namespace quarn
