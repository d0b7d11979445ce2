#pragma once
// Logging: one process-wide logger, filtered with the usual SPDLOG_LEVEL syntax
// ("info,quarn_launcher_lib=debug"). Never log a secret: no token, code or form body.

#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace quarn {

inline constexpr std::string_view kDefaultLogFilter = "info,quarn_launcher_lib=debug";

// True when every entry is "level" or "logger=level" with a known level name.
bool valid_log_filter(std::string_view filter);

// The filter the environment asks for, or the default when it is absent or invalid.
std::string effective_log_filter(const char* env_value);

void init_logging();

// The launcher's own logger.
std::shared_ptr<spdlog::logger> log();

}  // namespace quarn
