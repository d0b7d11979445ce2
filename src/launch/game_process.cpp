#include "launch/game_process.hpp"

#include <csignal>
#include <thread>

#include "core/utf8.hpp"

namespace quarn {

void GameProcess::terminate() {
  std::lock_guard lk(m);
  // The waiter has not reaped the child yet, so its pid cannot belong to anyone else.
  if (exited) return;
  stopped = true;
  (void)process.kill();
}

void GameProcess::wait_ended() {
  std::unique_lock lk(m);
  ended_cv.wait(lk, [&] { return ended; });
}

std::size_t GameOutputLines::character_boundary(std::string_view s) {
  // Step back over continuation bytes to the lead byte of the last sequence; drop that sequence
  // when it is shorter than its lead byte announces.
  std::size_t i = s.size();
  std::size_t back = 0;
  while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i == 0) return s.size();
  auto lead = static_cast<unsigned char>(s[i - 1]);
  std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (len > 1 && back + 1 < len) return i - 1;
  return s.size();
}

namespace {

// Only a line that ended in "\n" loses one "\r" before it; the last line of a stream keeps its own.
void emit_line(AppHandle& handle, const std::string& instance_id, const char* stream, std::string_view raw,
               bool ended_by_newline) {
  if (ended_by_newline && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  Json payload = Json::object();
  payload["instance_id"] = instance_id;
  payload["stream"] = stream;
  payload["line"] = lossy_utf8(raw);
  handle.emit("game:log", payload);
}

// Reads one pipe to its end on a thread of its own (a game may run for hours; it must not hold
// a thread of the shared pools).
void forward(AppHandlePtr handle, std::shared_ptr<GameProcess> game, std::string instance_id, Stream which) {
  const char* name = which == Stream::Stdout ? "stdout" : "stderr";
  GameOutputLines lines;
  auto emit = [&](std::string_view line, bool ended_by_newline) {
    emit_line(*handle, instance_id, name, line, ended_by_newline);
  };
  for (;;) {
    auto chunk = game->process.read(which, 8192);
    if (!chunk || chunk->empty()) break;
    lines.feed(*chunk, emit);
  }
  lines.finish(emit);
  {
    std::lock_guard lk(game->m);
    --game->open_streams;
  }
  game->ended_cv.notify_all();
}

Task<void> finish(AppHandlePtr handle, std::shared_ptr<Locked<RunningGames>> running, std::string instance_id,
                  std::shared_ptr<GameProcess> game, std::optional<int> code) {
  {
    auto reg = co_await running->lock();
    auto it = reg->find(instance_id);
    if (it != reg->end() && it->second == game) reg->erase(it);
  }
  Json payload = Json::object();
  payload["instance_id"] = instance_id;
  payload["code"] = code ? Json(*code) : Json(nullptr);
  handle->emit("game:exit", payload);
}

void watch_exit(AppHandlePtr handle, std::shared_ptr<Locked<RunningGames>> running, std::string instance_id,
                std::shared_ptr<GameProcess> game) {
  std::optional<int> code;
  if (game->process.wait_exited()) {
    {
      std::lock_guard lk(game->m);
      game->exited = true;
    }
    if (auto st = game->process.wait(); st) {
      if (game->stopped)
        code = 1;  // as a forced end reports elsewhere
      else if (st->code)
        code = *st->code;
      else
        code = 128 + st->signal;
    }
  }
  {
    std::unique_lock lk(game->m);
    game->exited = true;
    game->ended = true;
    game->ended_cv.notify_all();
    // Let the last lines go out before the exit is reported, so the page shows them before it
    // reacts to the end. A child the game left behind may hold the pipes open: wait briefly only.
    game->ended_cv.wait_for(lk, std::chrono::seconds(2), [&] { return game->open_streams == 0; });
  }
  Runtime::shared().spawn(finish(std::move(handle), std::move(running), std::move(instance_id), std::move(game), code));
}

}  // namespace

Task<void> register_game(AppHandlePtr handle, std::shared_ptr<Locked<RunningGames>> running, std::string instance_id,
                         Process process) {
  auto game = std::make_shared<GameProcess>(std::move(process));
  std::thread(forward, handle, game, instance_id, Stream::Stdout).detach();
  std::thread(forward, handle, game, instance_id, Stream::Stderr).detach();
  {
    auto reg = co_await running->lock();
    (*reg)[instance_id] = game;
  }
  std::thread(watch_exit, handle, running, instance_id, game).detach();
}

Task<void> stop_game(Locked<RunningGames>& running, const std::string& instance_id) {
  auto reg = co_await running.lock();
  auto it = reg->find(instance_id);
  if (it == reg->end() || !it->second) co_return;  // a game still being started has nothing to end yet
  auto game = it->second;
  reg->erase(it);
  game->terminate();
  co_await run_blocking([&]() -> Status {
    game->wait_ended();
    return {};
  });
}

}  // namespace quarn
