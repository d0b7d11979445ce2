#include "launch/join_server.hpp"

namespace quarn {

JsonResult<JoinServer> read_join_server(const Json& v) {
  JoinServer s;
  RecordReader r(v, "JoinServer");
  r.required("host", s.host, as_string()).required<std::uint16_t>("port", s.port, json_u16);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return s;
}

}  // namespace quarn
