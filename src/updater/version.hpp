#pragma once
// The launcher's own version and the comparison of version texts.

#include <string_view>

namespace quarn {

// The same version the HTTP client names in its user agent.
inline constexpr std::string_view kLauncherVersion = "0.17.3";

// True when `candidate` is the higher version. Each text is split at "."; the parts that read
// as unsigned 32-bit numbers (digits, optionally after one "+") are compared in order, missing
// ones counting as 0; every other part is dropped. Never fails.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace quarn
