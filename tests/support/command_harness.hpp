#pragma once
// A real application state in a fresh data root, and calls through the real dispatcher.

#include <future>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "commands/dispatcher.hpp"
#include "core/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace quarn::test {

using Files = std::map<std::string, std::string>;

class CommandHarness {
 public:
  // `files`: name and text of files in the data root (launcher-config.json, a store), written
  // before the state is built.
  explicit CommandHarness(Files files = {}) : root_(dir_ / "QuarnLauncher") {
    std::filesystem::create_directories(root_);
    for (const auto& [name, text] : files) EXPECT_TRUE(write_file_atomic(root_ / name, text));
    auto made = run_task(AppState::create(root_));
    if (!made) ADD_FAILURE() << made.error();
    state_ = std::move(*made);
  }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& temp() const { return dir_.path(); }
  const AppState& state() const { return state_; }

  // Nothing when the dispatcher did not handle the name.
  std::optional<CommandReply> try_call(std::string name, CommandPayload args = Json::object()) {
    auto replied = std::make_shared<std::promise<CommandReply>>();
    auto answer = replied->get_future();
    CommandRequest request{std::move(name), std::move(args),
                           [replied](CommandReply r) { replied->set_value(std::move(r)); }, nullptr};
    if (!dispatch_command(std::move(request), state_)) return std::nullopt;
    return answer.get();
  }

  CommandReply call(std::string name, std::string_view args_json = "{}") {
    auto args = parse_json(args_json);
    EXPECT_TRUE(args) << args_json;
    auto reply = try_call(name, args ? *args : Json::object());
    EXPECT_TRUE(reply) << name << " was not handled";
    return reply.value_or(CommandReply{});
  }

  // The parsed result of a call that must succeed.
  Json ok(std::string name, std::string_view args_json = "{}") {
    auto reply = call(name, args_json);
    EXPECT_TRUE(reply.ok) << name << " " << args_json << " -> " << reply.json;
    auto parsed = parse_json(reply.json);
    return parsed ? *parsed : Json();
  }

  // The error text of a call that must fail.
  std::string error(std::string name, std::string_view args_json = "{}") {
    auto reply = call(name, args_json);
    EXPECT_FALSE(reply.ok) << name << " " << args_json << " -> " << reply.json;
    auto parsed = parse_json(reply.json);
    return parsed && parsed->is_string() ? parsed->get<std::string>() : reply.json;
  }

 private:
  TempDir dir_;
  std::filesystem::path root_;
  AppState state_;
};

}  // namespace quarn::test
