#pragma once
// The launcher an update starts runs beside the old one for a moment: the old one closes its
// window half a second later and only then lets go of the data root. The new one is told so
// through its environment and waits longer for the data root than a second start would.

#include <chrono>
#include <string_view>

namespace quarn {

// Set to "1" in the environment of the program an update starts.
inline constexpr std::string_view kStartedByUpdateVariable = "QUARN_STARTED_BY_UPDATE";

// How long a launcher started by an update waits for the old one to let go of the data root.
inline constexpr std::chrono::milliseconds kStartedByUpdatePatience = std::chrono::seconds(15);

// Whether this process carries the mark of a program started by an update.
bool started_by_update();

}  // namespace quarn
