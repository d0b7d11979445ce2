#pragma once
// How one row of the command table runs: decode the arguments in table order (the first
// refusal is the reply and nothing else runs), call the handler with the typed values, then
// encode its result. A handler is a coroutine
//
//     Task<Result<R>> handler(A1, A2, ..., const AppState&)                       // route
//     Task<Result<R>> handler(A1, A2, ..., AppHandlePtr, const AppState&)         // route_with_handle
//
// with one parameter per ArgSpec, in the same order; the state may also come first
// (`handler(AppState&, A1, ..., [AppHandlePtr])`). R is any type with a to_reply_json overload
// (Json itself included), or void for a command that answers null.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "app/app_state.hpp"
#include "commands/args.hpp"
#include "commands/request.hpp"
#include "commands/results.hpp"
#include "core/runtime.hpp"

namespace quarn {

// What a command's task owns while it runs.
struct CommandCall {
  std::string name;
  CommandPayload args;
  AppHandlePtr handle;
  AppState state;
};

using CommandFn = std::function<Task<CommandReply>(CommandCall)>;

namespace detail {

template <class... T, std::size_t... I>
std::optional<std::string> decode_in_order(const CommandCall& call, const std::tuple<ArgSpec<T>...>& specs,
                                           std::tuple<std::optional<T>...>& values, std::index_sequence<I...>) {
  std::optional<std::string> refusal;
  auto one = [&](const auto& spec, auto& slot) {
    auto r = spec.decode(call.name, spec.key, call.args);
    if (!r) {
      refusal = std::move(r.error());
      return false;
    }
    slot.emplace(std::move(*r));
    return true;
  };
  (void)one;  // a command without arguments decodes nothing
  (void)(one(std::get<I>(specs), std::get<I>(values)) && ...);
  return refusal;
}

template <bool WithHandle, class F, class... T>
Task<CommandReply> run_command(F handler, std::tuple<ArgSpec<T>...> specs, CommandCall call) {
  std::tuple<std::optional<T>...> values;
  if (auto refusal = decode_in_order(call, specs, values, std::index_sequence_for<T...>{}))
    co_return refusal_reply(*refusal, Cause::BadArgument, call.name);
  auto result = co_await std::apply(
      [&](auto&... v) {
        if constexpr (WithHandle) {
          if constexpr (std::is_invocable_v<F&, T..., AppHandlePtr, AppState&>)
            return handler(std::move(*v)..., call.handle, call.state);
          else
            return handler(call.state, std::move(*v)..., call.handle);
        } else {
          if constexpr (std::is_invocable_v<F&, T..., AppState&>)
            return handler(std::move(*v)..., call.state);
          else
            return handler(call.state, std::move(*v)...);
        }
      },
      values);
  co_return encode_reply(result);
}

template <class... T>
Task<CommandReply> run_unavailable(std::tuple<ArgSpec<T>...> specs, CommandCall call) {
  std::tuple<std::optional<T>...> values;
  if (auto refusal = decode_in_order(call, specs, values, std::index_sequence_for<T...>{}))
    co_return refusal_reply(*refusal, Cause::BadArgument, call.name);
  co_return refusal_reply("command `" + call.name + "` is not available in this build yet", Cause::UnknownCommand,
                          call.name);
}

}  // namespace detail

template <class F, class... T>
CommandFn route(F handler, ArgSpec<T>... specs) {
  return [handler, specs = std::tuple(specs...)](CommandCall call) {
    return detail::run_command<false>(handler, specs, std::move(call));
  };
}

template <class F, class... T>
CommandFn route_with_handle(F handler, ArgSpec<T>... specs) {
  return [handler, specs = std::tuple(specs...)](CommandCall call) {
    return detail::run_command<true>(handler, specs, std::move(call));
  };
}

// A command whose subsystem is not built yet: its arguments are decoded as they will be, then
// it fails with a text naming the command. Never a pretended success.
template <class... T>
CommandFn unavailable(ArgSpec<T>... specs) {
  return [specs = std::tuple(specs...)](CommandCall call) { return detail::run_unavailable(specs, std::move(call)); };
}

}  // namespace quarn
