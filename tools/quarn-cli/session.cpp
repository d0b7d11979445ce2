#include "session.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>

#include "startup/run.hpp"
#include "commands/dispatcher.hpp"
#include "core/paths.hpp"
#include "platform/platform.hpp"

namespace quarn::cli {

// Passes events on and notes which games have ended, so that a launch can be followed to the
// end of its game: the game is a child of this process and its output only reaches us here.
class GameEndWatcher : public AppHandle {
 public:
  explicit GameEndWatcher(AppHandlePtr inner) : inner_(std::move(inner)) {}

  bool emit(std::string_view event, const Json& payload) override {
    bool ok = inner_->emit(event, payload);
    if (event == "game:exit" && payload.contains("instance_id") && payload["instance_id"].is_string()) {
      {
        std::lock_guard lk(m_);
        ended_.insert(payload["instance_id"].get<std::string>());
      }
      cv_.notify_all();
    }
    return ok;
  }

  void forget(const std::string& instance_id) {
    std::lock_guard lk(m_);
    ended_.erase(instance_id);
  }

  void wait_for_end(const std::string& instance_id) {
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return ended_.contains(instance_id); });
  }

 private:
  AppHandlePtr inner_;
  std::mutex m_;
  std::condition_variable cv_;
  std::set<std::string> ended_;
};

namespace {
std::shared_ptr<JsonLines> reserve_standard_output() {
  // From here on only JSON lines reach standard output; logging and child processes write to
  // standard error instead.
  std::FILE* out = platform::take_standard_output();
  if (!out) {
    std::fprintf(stderr, "quarn-cli: cannot set up standard output\n");
    std::exit(2);
  }
  return std::make_shared<JsonLines>(out);
}
}  // namespace

namespace {
// Another launcher or quarn-cli on the same data root: wait a while for it, then give up.
RootBusyPolicy wait_for_root() {
  RootBusyPolicy busy;
  busy.patience = std::chrono::seconds(5);
  busy.on_busy = [](const std::filesystem::path& root, std::chrono::milliseconds waited) {
    std::fprintf(stderr,
                 "quarn-cli: the data root %s is in use by another quarn-launcher or quarn-cli; gave up after %lld "
                 "seconds\n",
                 path_to_utf8(root).c_str(), static_cast<long long>(waited.count() / 1000));
  };
  return busy;
}
}  // namespace

Session::Session()
    : lines_(reserve_standard_output()),
      state_(start_core(wait_for_root())),
      handle_(std::make_shared<EventPrinter>(lines_)) {}

CommandReply Session::run(std::string name, Json payload) {
  if (!watcher_) watcher_ = std::make_shared<GameEndWatcher>(handle_);
  std::optional<std::string> launched;
  if (name == "launch_instance" && payload.is_object() && payload.contains("instanceId") &&
      payload["instanceId"].is_string()) {
    launched = payload["instanceId"].get<std::string>();
    watcher_->forget(*launched);
  }
  auto replied = std::make_shared<std::promise<CommandReply>>();
  auto answer = replied->get_future();
  CommandRequest request;
  request.name = std::move(name);
  request.args = std::move(payload);
  request.handle = watcher_;
  request.reply = [replied](CommandReply reply) { replied->set_value(std::move(reply)); };
  dispatch_or_refuse(std::move(request), state_);
  auto reply = answer.get();
  if (launched && reply.ok) watcher_->wait_for_end(*launched);
  return reply;
}

namespace {
// Scripts check a failure by its cause, which the text on standard output does not carry; it goes
// to standard error as one line so that standard output keeps its one JSON line per reply.
void print_failure(const CommandReply& reply) {
  if (reply.ok || reply.failure.empty()) return;
  std::fprintf(stderr, "failure %s\n", reply.failure.c_str());
  std::fflush(stderr);
}
}  // namespace

void Session::print_reply(const CommandReply& reply) {
  print_failure(reply);
  lines_->write_line(reply.ok ? reply.json : "ERR " + reply.json);
}

int Session::finish(const CommandReply& reply) {
  print_failure(reply);
  lines_->write_line(reply.ok ? reply.json : "ERR " + reply.json);
  lines_->close();
  return reply.ok ? 0 : 1;
}

}  // namespace quarn::cli
