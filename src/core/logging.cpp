#include "core/logging.hpp"

#include <array>
#include <cctype>
#include <cstdlib>

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "core/text_case.hpp"

namespace quarn {

namespace {
// The level names that SPDLOG_LEVEL takes, in any letter case: spdlog's own names and their
// short forms.
constexpr std::array<std::string_view, 9> kLevels = {"trace", "debug", "info",     "warning", "warn",
                                                     "error", "err",   "critical", "off"};

bool valid_level(std::string_view s) {
  auto lower = ascii_lower(s);
  for (auto l : kLevels)
    if (lower == l) return true;
  return false;
}

// Not the general trim (core/utf8.hpp): the filter goes to spdlog as it stands, and spdlog trims
// only " \t\r\n" around names, so an entry this check accepts after trimming more (a vertical tab,
// a no-break space) would be dropped by spdlog without a word. Spaces alone keep the check
// at least as strict as spdlog.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

bool valid_log_filter(std::string_view filter) {
  if (trim_spaces(filter).empty()) return false;
  while (true) {
    auto comma = filter.find(',');
    auto entry = trim_spaces(filter.substr(0, comma));
    if (auto eq = entry.find('='); eq != std::string_view::npos) {
      if (trim_spaces(entry.substr(0, eq)).empty() || !valid_level(trim_spaces(entry.substr(eq + 1)))) return false;
    } else if (!valid_level(entry)) {
      return false;
    }
    if (comma == std::string_view::npos) return true;
    filter.remove_prefix(comma + 1);
  }
}

std::string effective_log_filter(const char* env_value) {
  if (env_value && valid_log_filter(env_value)) return env_value;
  return std::string(kDefaultLogFilter);
}

void init_logging() {
  const char* no_color = std::getenv("NO_COLOR");
  auto mode = (no_color && *no_color) ? spdlog::color_mode::never : spdlog::color_mode::automatic;
  auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
  auto main_logger = std::make_shared<spdlog::logger>("", sink);
  spdlog::set_default_logger(main_logger);
  spdlog::register_logger(std::make_shared<spdlog::logger>("quarn_launcher_lib", sink));
  auto filter = effective_log_filter(std::getenv("SPDLOG_LEVEL"));
  spdlog::cfg::helpers::load_levels(filter);
}

std::shared_ptr<spdlog::logger> log() {
  auto l = spdlog::get("quarn_launcher_lib");
  return l ? l : spdlog::default_logger();
}

}  // namespace quarn
