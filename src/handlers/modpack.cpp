#include "handlers/modpack.hpp"

#include "modpack/install_mrpack.hpp"

namespace quarn {

Task<Result<std::string>> install_modpack_command(InstallModpackArgs args, AppHandlePtr events, const AppState& state) {
  co_return co_await install_mrpack(std::move(events), *state.http, *state.root, *state.instances,
                                    state.config->archive_limits, std::move(args));
}

}  // namespace quarn
