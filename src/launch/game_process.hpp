#pragma once
// A running game: its output forwarded line by line as "game:log", its end reported once as
// "game:exit", and a way for stop_instance to end it.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/process.hpp"
#include "core/runtime.hpp"
#include "launch/running_games.hpp"

namespace quarn {

struct GameProcess {
  explicit GameProcess(Process p) : process(std::move(p)) {}

  // Ends the game at once; the exit is then reported with code 1. No effect once it has ended.
  void terminate();
  // Blocks until the exit waiter has seen the end.
  void wait_ended();

  Process process;
  std::mutex m;
  std::condition_variable ended_cv;
  bool exited = false;  // the child has ended (it may not be reaped yet)
  bool ended = false;   // the waiter has reaped it
  bool stopped = false;  // ended by the launcher
  int open_streams = 2;  // forwarders still reading
};

// Starts both forwarders, registers the game under the instance id (replacing an older entry
// without ending its process) and starts the exit waiter.
Task<void> register_game(AppHandlePtr handle, std::shared_ptr<Locked<RunningGames>> running,
                         std::string instance_id, Process process);

// Takes the game out of the registry, ends it and waits for its end. No entry: nothing to do.
Task<void> stop_game(Locked<RunningGames>& running, const std::string& instance_id);

}  // namespace quarn
