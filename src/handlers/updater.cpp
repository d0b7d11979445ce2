#include "handlers/updater.hpp"

#include <thread>

#include <fmt/format.h>

#include "core/process.hpp"
#include "shell/window_host.hpp"
#include "updater/restart.hpp"

namespace quarn {

namespace {

std::string download_server_of(const AppState& state) { return state.config->download_server.value_or(""); }

// The new launcher runs on its own; a thread reaps it should it end before this one. Its mark
// lets it wait for this one to let go of the data root.
Status start_program(const std::filesystem::path& program) {
  ProcessOptions options;
  options.program = program;
  options.env[std::string(kStartedByUpdateVariable)] = "1";
  auto child = Process::spawn(options);
  if (!child) return fail(child.error());
  try {
    std::thread([process = std::move(*child)]() mutable { (void)process.wait(); }).detach();
  } catch (const std::system_error&) {
    // Unreaped until this launcher ends, half a second from now.
  }
  return {};
}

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
  auto server = download_server_of(state);
  if (server.empty()) co_return fail(AppError::other("no update source is configured"));
  auto target = update_target();
  if (!target) co_return fail(AppError::other("could not resolve current launcher path"));

  UpdateSteps steps;
  steps.download_server = std::move(server);
  steps.target = *target;
  steps.temp_file = update_temp_file(*target);
  steps.on_progress = [handle](std::uint64_t received, std::uint64_t total) {
    if (handle) (void)handle->emit("update:progress", Json::array({"download", received, total}));
  };
  auto swapped = co_await download_and_swap(*state.http, std::move(steps));
  if (!swapped) co_return fail(swapped.error());

  if (auto started = start_program(*target); !started) {
    const auto& e = started.error();
    std::string why = e.io_code ? fmt::format("{} (os error {})", e.io_code.message(), e.io_code.value()) : e.text;
    co_return fail(AppError::other(fmt::format("Neue Version konnte nicht gestartet werden: {}", why)));
  }
  Runtime::shared().spawn(exit_after_update(handle));
  co_return Status{};
}

}  // namespace quarn
