#pragma once
// One call of a named command as a host (the window's page bridge, or the headless runner)
// hands it to the dispatcher, and the one answer that goes back.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json.hpp"

namespace quarn {

// A page can send raw bytes in place of an arguments object. No command takes them, so every
// argument of such a call is refused.
struct BytesPayload {
  std::vector<std::uint8_t> bytes;
};

using CommandPayload = std::variant<Json, BytesPayload>;

// `json` is always one complete JSON text: the result when `ok`, otherwise a JSON string
// holding the error text that the page's call is rejected with. A failure also carries its cause
// in `failure`, one JSON object ({"kind": …}, see failure_to_json); it is empty for a result.
struct CommandReply {
  bool ok = false;
  std::string json;
  std::string failure;

  bool operator==(const CommandReply&) const = default;
};

using ReplyFn = std::move_only_function<void(CommandReply)>;

struct CommandRequest {
  std::string name;
  CommandPayload args = Json::object();
  // Called exactly once for a request the dispatcher handles, from whichever thread finishes.
  ReplyFn reply;
  // The caller's handle: how the commands that emit events reach it.
  AppHandlePtr handle;
};

}  // namespace quarn
