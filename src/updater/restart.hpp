#pragma once
// The launcher an update starts runs beside the old one for a moment: the old one closes its
// window half a second later and only then lets go of the data root. The new one is told so
// through its environment and waits longer for the data root than a second start would.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"

namespace quarn {

// Set to "1" in the environment of the program an update starts.
inline constexpr std::string_view kStartedByUpdateVariable = "QUARN_STARTED_BY_UPDATE";

// How long a launcher started by an update waits for the old one to let go of the data root.
inline constexpr std::chrono::milliseconds kStartedByUpdatePatience = std::chrono::seconds(15);

// Whether this process carries the mark of a program started by an update.
bool started_by_update();

// The update pill's work up to the restart: the newest build named by the version file on
// `download_server` is downloaded (reported as received and total bytes), checked and put in
// place of this launcher, then started with the mark above. The caller ends this launcher
// afterwards. Errors: Other when no server is configured, this launcher's file cannot be found or
// the new build cannot be started (a German text naming why); the errors of download_and_swap.
Task<Status> install_update_and_start(HttpClient& http, std::string download_server,
                                      std::function<void(std::uint64_t, std::uint64_t)> on_progress);

}  // namespace quarn
