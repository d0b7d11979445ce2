#include "updater/restart.hpp"

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "core/process.hpp"
#include "updater/update.hpp"

namespace quarn {

namespace {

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

}  // namespace

bool started_by_update() {
  const char* v = std::getenv(std::string(kStartedByUpdateVariable).c_str());
  return v && std::string_view(v) == "1";
}

Task<Status> install_update_and_start(HttpClient& http, std::string download_server,
                                      std::function<void(std::uint64_t, std::uint64_t)> on_progress) {
  if (download_server.empty())
    co_return fail(AppError::other(Cause::NotConfigured, "no update source is configured", "download_server"));
  auto target = update_target();
  if (!target) co_return fail(AppError::other(Cause::FileNotFound, "could not resolve current launcher path"));

  UpdateSteps steps;
  steps.download_server = std::move(download_server);
  steps.target = *target;
  steps.temp_file = update_temp_file(*target);
  steps.on_progress = std::move(on_progress);
  auto swapped = co_await download_and_swap(http, std::move(steps));
  if (!swapped) co_return fail(swapped.error());

  if (auto started = start_program(*target); !started) {
    const auto& e = started.error();
    std::string why = e.io_code ? fmt::format("{} (os error {})", e.io_code.message(), e.io_code.value()) : e.text;
    AppError failed =
        AppError::other(failure_cause(e), fmt::format("Neue Version konnte nicht gestartet werden: {}", why));
    failed.path = path_to_utf8(*target);
    co_return fail(std::move(failed));
  }
  co_return Status{};
}

}  // namespace quarn
