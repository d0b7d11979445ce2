#pragma once
// The one entry for every named command of the page. A host (the window's page bridge, the
// headless runner) builds a CommandRequest per call and hands it over:
//
//   if (!dispatch_command(std::move(request), state)) ...reject with command_not_found_text(name)
//
// or simply dispatch_or_refuse(std::move(request), state), which answers an unknown name itself.
//
// Wiring a command family: write one coroutine per command with typed parameters (see
// commands/route.hpp for the shape), then replace the command's `unavailable(...)` row in the
// table in dispatcher.cpp by `route(handler, ...)` or `route_with_handle(handler, ...)` with
// the same argument specs. Argument decoding, the reply's encoding and the task are shared.

#include <span>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "commands/request.hpp"

namespace quarn {

// Handled: the request's reply will be called exactly once, at once for the two commands
// answered on this thread, later from the command's own task for the others. Not handled (not
// one of the command names): the request is dropped without a reply. Never blocks, apart from
// GPU detection.
bool dispatch_command(CommandRequest request, const AppState& state);

// "Command <name> not found": how a host rejects a call the dispatcher did not handle.
std::string command_not_found_text(std::string_view name);

// dispatch_command, answering a name it does not handle with the not-found refusal through the
// request's own reply.
void dispatch_or_refuse(CommandRequest request, const AppState& state);

// Every name the dispatcher handles: the table's, then the two answered at once.
std::span<const std::string_view> command_names();

}  // namespace quarn
