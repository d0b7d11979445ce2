#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "commands/dispatcher.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "platform/thread_with_stack.hpp"
#include "shell/shell.hpp"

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
    reply(answer.ok, std::move(answer.json));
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
  if (ec) fatal_exit("unable to create thread with 8MiB stack: " + ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  if (failed || !context) fatal_exit("the generated context failed during its creation");
  return std::move(*context);
}

}  // namespace

void fatal_exit(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(101);
}

AppState start_core() {
  init_logging();
  auto root = data_root();
  std::expected<AppState, std::string> state;
  try {
    state = Runtime::shared().block_on(AppState::create(root));
  } catch (const std::exception& ex) {
    fatal_exit(ex.what());
  }
  if (!state) fatal_exit(state.error());
  return std::move(*state);
}

int run() {
  AppState state = start_core();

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
