#pragma once
// The maker's special instances: the hardcore instance gets its pack before each launch.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"

namespace quarn {

inline constexpr std::string_view kHardcoreInstanceName = "Hardcore Server";
// The game version of the maker's server: the hardcore instance is made with it, and the maker's
// client mod is only for it.
inline constexpr std::string_view kMakerServerVersion = "1.21.4";

// Before each start of the instance named exactly "Hardcore Server" its pack is brought up to
// date from the maker's server. Never makes a launch fail: the outcome is only logged.
Task<void> apply_special_instance(HttpClient& http, const std::filesystem::path& root,
                                  const std::optional<std::string>& download_server, const Instance& instance);

}  // namespace quarn
