#pragma once
// What every subcommand that runs launcher work shares: standard output reserved for JSON lines,
// the launcher's start-up (same data root, same exit status 101 on failure), a handle that
// prints events, and the final line with the exit status.

#include <memory>

#include "app/app_state.hpp"
#include "commands/event_lines.hpp"
#include "commands/request.hpp"

namespace quarn::cli {

class GameEndWatcher;

class Session {
 public:
  // Ends the process with status 2 when standard output cannot be set up, with 101 when the
  // launcher's start-up fails, and with 3 when another launcher or quarn-cli holds the data root
  // for more than five seconds.
  Session();

  const AppState& state() const { return state_; }
  // The handle to give commands: each event becomes a line {"event":...,"payload":...}.
  AppHandlePtr handle() const { return handle_; }

  // Runs one command through the dispatcher and waits for its reply. A launched game is this
  // process's child, so a successful launch_instance also waits for the game's end (its output
  // and exit are printed as events meanwhile).
  CommandReply run(std::string name, Json payload);

  // Prints a reply line (an error as "ERR " and its JSON string) and keeps going.
  void print_reply(const CommandReply& reply);

  // Prints the reply as the last line (an error as "ERR " and its JSON string) and returns the
  // exit status: 0 for a result, 1 for an error. Later events are dropped.
  int finish(const CommandReply& reply);

 private:
  std::shared_ptr<JsonLines> lines_;
  AppState state_;
  AppHandlePtr handle_;
  std::shared_ptr<GameEndWatcher> watcher_;
};

}  // namespace quarn::cli
