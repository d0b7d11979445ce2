#include "handlers/updater.hpp"

#include "shell/window_host.hpp"
#include "updater/restart.hpp"

namespace quarn {

namespace {

std::string download_server_of(const AppState& state) { return state.config->download_server.value_or(""); }

Task<void> exit_after_update(AppHandlePtr handle) {
  co_await sleep_for(std::chrono::milliseconds(500));
  // A window host ends its event loop when the main window closes; a headless host ends by
  // itself once the reply is out.
  if (auto host = shell::window_host_of(handle)) host->close_window("main");
}

}  // namespace

Json to_reply_json(const UpdateInfo& v) {
  return Json{{"current_version", v.current_version},
              {"latest_version", v.latest_version},
              {"download_url", v.download_url},
              {"notes", v.notes ? Json(*v.notes) : Json(nullptr)},
              {"update_available", v.update_available}};
}

Task<Result<UpdateInfo>> check_update_command(const AppState& state) {
  co_return co_await check_update(*state.http, download_server_of(state));
}

Task<Status> apply_update_command(std::string, AppHandlePtr handle, const AppState& state) {
  auto progress = [handle](std::uint64_t received, std::uint64_t total) {
    if (handle) (void)handle->emit("update:progress", Json::array({"download", received, total}));
  };
  auto started = co_await install_update_and_start(*state.http, download_server_of(state), std::move(progress));
  if (!started) co_return started;
  Runtime::shared().spawn(exit_after_update(handle));
  co_return Status{};
}

}  // namespace quarn
