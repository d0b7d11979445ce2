#pragma once
// What every subcommand that runs launcher work shares: standard output reserved for JSON lines,
// the launcher's start-up (same data root, same exit status 101 on failure), a handle that
// prints events, and the final line with the exit status.

#include <memory>

#include "app/app_state.hpp"
#include "commands/event_lines.hpp"
#include "commands/request.hpp"

namespace quarn::cli {

class Session {
 public:
  // Ends the process with status 2 when standard output cannot be set up, with 101 when the
  // launcher's start-up fails.
  Session();

  const AppState& state() const { return state_; }
  // The handle to give commands: each event becomes a line {"event":...,"payload":...}.
  AppHandlePtr handle() const { return handle_; }

  // Prints the reply as the last line (an error as "ERR " and its JSON string) and returns the
  // exit status: 0 for a result, 1 for an error. Later events are dropped.
  int finish(const CommandReply& reply);

 private:
  std::shared_ptr<JsonLines> lines_;
  AppState state_;
  AppHandlePtr handle_;
};

}  // namespace quarn::cli
