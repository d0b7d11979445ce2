#include <cstdio>
#include <future>

#include "commands/dispatcher.hpp"
#include "session.hpp"
#include "subcommands.hpp"

namespace quarn::cli {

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
  auto replied = std::make_shared<std::promise<CommandReply>>();
  auto answer = replied->get_future();
  CommandRequest request;
  request.name = std::string(args[0]);
  request.args = std::move(payload);
  request.handle = session.handle();
  request.reply = [replied](CommandReply reply) { replied->set_value(std::move(reply)); };
  dispatch_or_refuse(std::move(request), session.state());
  return session.finish(answer.get());
}

}  // namespace quarn::cli
