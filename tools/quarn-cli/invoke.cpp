#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <set>

#include "commands/dispatcher.hpp"
#include "session.hpp"
#include "subcommands.hpp"

namespace quarn::cli {

namespace {

// Passes events on and notes which games have ended, so that a launch can be followed to the
// end of its game: the game is a child of this process and its output only reaches us here.
class GameEndWatcher : public AppHandle {
 public:
  explicit GameEndWatcher(AppHandlePtr inner) : inner_(std::move(inner)) {}

  bool emit(std::string_view event, const Json& payload) override {
    bool ok = inner_->emit(event, payload);
    if (event == "game:exit" && payload.contains("instance_id")) {
      {
        std::lock_guard lk(m_);
        ended_.insert(payload["instance_id"].get<std::string>());
      }
      cv_.notify_all();
    }
    return ok;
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

}  // namespace

int invoke(std::span<const std::string_view> args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: quarn-cli invoke <command> ['<json args>']\n");
    return 2;
  }
  Json payload = Json::object();
  if (args.size() == 2) {
    auto parsed = parse_json(args[1]);
    if (!parsed) {
      std::fprintf(stderr, "quarn-cli: the arguments are not JSON: %s\n", parsed.error().c_str());
      return 2;
    }
    payload = std::move(*parsed);
  }

  Session session;
  auto watcher = std::make_shared<GameEndWatcher>(session.handle());
  auto replied = std::make_shared<std::promise<CommandReply>>();
  auto answer = replied->get_future();
  CommandRequest request;
  request.name = std::string(args[0]);
  request.args = payload;
  request.handle = watcher;
  request.reply = [replied](CommandReply reply) { replied->set_value(std::move(reply)); };
  dispatch_or_refuse(std::move(request), session.state());
  auto reply = answer.get();
  // A started game runs as our child: follow it to its end so that its output and exit are
  // printed, then print the reply last.
  if (args[0] == "launch_instance" && reply.ok && payload.contains("instanceId") && payload["instanceId"].is_string())
    watcher->wait_for_end(payload["instanceId"].get<std::string>());
  return session.finish(reply);
}

}  // namespace quarn::cli
