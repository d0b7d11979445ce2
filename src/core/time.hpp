#pragma once
// UTC instants kept to the nanosecond, written as RFC 3339 text with "Z".

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace quarn {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

Instant now_utc();

// "2024-05-01T12:00:00Z", "…:00.5Z" → ".500", or 6 or 9 digits: the fewest that show every
// non-zero digit.
std::string format_rfc3339(Instant t);

// Any RFC 3339 date-time with any UTC offset; the result is in UTC.
std::optional<Instant> parse_rfc3339(std::string_view text);

// A record field holding an RFC 3339 string.
JsonResult<Instant> json_instant(const Json& v);

}  // namespace quarn
