#pragma once
// A running game: its output forwarded line by line as "game:log", its end reported once as
// "game:exit", and a way for stop_instance to end it.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
  bool exited = false;   // the child has ended (it may not be reaped yet)
  bool ended = false;    // the waiter has reaped it
  bool stopped = false;  // ended by the launcher
  int open_streams = 2;  // forwarders still reading
};

// A forwarded line holds at most this many bytes: a longer one is cut there (at a character
// boundary) and the rest of it, up to its line break, is dropped, so a game that writes without
// end cannot exhaust the launcher's memory.
inline constexpr std::size_t kMaxGameLineBytes = 64 * 1024;

// Splits one output stream into lines as its pieces arrive. `emit(line, ended_by_newline)` gets
// each line without its "\n"; a cut line and the stream's last unterminated line come with
// false.
class GameOutputLines {
 public:
  template <class Emit>
  void feed(std::string_view chunk, Emit&& emit) {
    while (!chunk.empty()) {
      auto nl = chunk.find('\n');
      if (dropping_) {
        if (nl == std::string_view::npos) return;
        dropping_ = false;
        chunk.remove_prefix(nl + 1);
        continue;
      }
      auto piece = chunk.substr(0, nl);
      std::size_t room = kMaxGameLineBytes - pending_.size();
      if (piece.size() > room) {
        pending_.append(piece.substr(0, room));
        pending_.resize(character_boundary(pending_));
        emit(std::string_view(pending_), false);
        pending_.clear();
        dropping_ = true;
        continue;  // the rest of this line, up to its break, is dropped above
      }
      pending_.append(piece);
      if (nl == std::string_view::npos) return;
      emit(std::string_view(pending_), true);
      pending_.clear();
      chunk.remove_prefix(nl + 1);
    }
  }

  template <class Emit>
  void finish(Emit&& emit) {
    if (!pending_.empty()) emit(std::string_view(pending_), false);
    pending_.clear();
  }

 private:
  // The length of `s` without a UTF-8 sequence that the cut left incomplete at its end.
  static std::size_t character_boundary(std::string_view s);

  std::string pending_;
  bool dropping_ = false;
};

// Starts both forwarders, registers the game under the instance id (replacing an older entry
// without ending its process) and starts the exit waiter.
Task<void> register_game(AppHandlePtr handle, std::shared_ptr<Locked<RunningGames>> running, std::string instance_id,
                         Process process);

// Takes the game out of the registry, ends it and waits for its end. No entry, or one whose
// game is still being started (no process yet): nothing to do.
Task<void> stop_game(Locked<RunningGames>& running, const std::string& instance_id);

}  // namespace quarn
