#include "crash/commands.hpp"

#include "core/paths.hpp"
#include "crash/fixes.hpp"

namespace quarn {

Task<Status> fix_oom(std::string instance_id, std::uint32_t new_max_ram_mb, const AppState& state) {
  auto store = co_await state.instances->lock();
  co_return co_await raise_max_ram(*state.root, *store, std::move(instance_id), new_max_ram_mb);
}

}  // namespace quarn
