#pragma once
// The server a started game joins at once (`server` of launch_instance).

#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace quarn {

struct JoinServer {
  std::string host;
  std::uint16_t port = 0;

  bool operator==(const JoinServer&) const = default;
};

// {"host": string, "port": 0..65535}.
JsonResult<JoinServer> read_join_server(const Json& v);

}  // namespace quarn
