// The launcher's own entry: the core, then the window. Built into the window library, which only
// the launcher executable links; quarn-cli starts the same core without any GUI library.

#include <cstdio>
#include <exception>
#include <optional>

#include "startup/run.hpp"
#include "commands/dispatcher.hpp"
#include "platform/thread_with_stack.hpp"
#include "shell/shell.hpp"
#include "updater/restart.hpp"

namespace quarn {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The page's calls go to the one command dispatcher; a name it does not know is refused with
// the dispatcher's own text.
void dispatch_page_call(const AppState& state, shell::PageCall call) {
  CommandRequest request;
  request.name = std::move(call.command);
  request.args = std::move(call.args);
  request.handle = std::move(call.handle);
  request.reply = [reply = std::move(call.reply)](CommandReply answer) mutable {
    reply(answer.ok, std::move(answer.json), std::move(answer.failure));
  };
  dispatch_or_refuse(std::move(request), state);
}

shell::AppContext build_context_on_own_thread() {
  std::optional<shell::AppContext> context;
  bool failed = false;
  auto ec = platform::run_on_thread_with_stack("generated context creation", kContextStack, [&] {
    try {
      context = shell::build_app_context();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "thread 'generated context creation' failed: %s\n", e.what());
      failed = true;
    }
  });
  if (ec)
    fatal_exit("unable to create thread with 8MiB stack: " + ec.message() + " (os error " + std::to_string(ec.value()) +
               ")");
  if (failed || !context) fatal_exit("the generated context failed during its creation");
  return std::move(*context);
}

}  // namespace

int run() {
  // Before the core starts its threads: the engine reads its settings from the environment.
  shell::prepare_web_engine();
  // A second launcher on the same data root says so and leaves; one that is just closing gets a
  // moment to let go, and the one an update replaces gets the time its window needs to close.
  RootBusyPolicy busy;
  busy.patience = started_by_update() ? kStartedByUpdatePatience : std::chrono::seconds(1);
  busy.on_busy = [](const std::filesystem::path&, std::chrono::milliseconds) {
    shell::show_start_notice("Quarn Launcher", "Quarn Launcher läuft bereits.");
  };
  AppState state = start_core(busy);

  shell::Builder builder;
  builder.plugin(shell::Plugin::opener)
      .plugin(shell::Plugin::dialog)
      .plugin(shell::Plugin::shell)
      .manage(std::move(state))
      .invoke_handler(dispatch_page_call);

  shell::AppContext context = build_context_on_own_thread();

  if (auto ran = builder.run(std::move(context)); !ran) fatal_exit("error while running application: " + ran.error());
  return 0;
}

}  // namespace quarn
