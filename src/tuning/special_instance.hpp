#pragma once
// The maker's special instances: the hardcore instance gets its pack before each launch.

#include <filesystem>
#include <string_view>

#include "core/http.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"

namespace quarn {

inline constexpr std::string_view kHardcoreInstanceName = "Hardcore Server";

// Never makes a launch fail.
Task<void> apply_special_instance(HttpClient& http, const std::filesystem::path& root, const Instance& instance);

}  // namespace quarn
