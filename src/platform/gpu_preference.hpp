#pragma once
// The per-user graphics preference that asks the system to run a program on the high-performance
// adapter. Windows keeps it in the registry, one value per executable path; other systems have no
// such setting.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn::platform {

// True when the system has the setting at all.
extern const bool has_gpu_preference;

// Sets the preference for each program; true when at least one value was written. The error is
// the full text ("registry: …") when the preference store cannot be opened or created.
std::expected<bool, std::string> set_high_performance_gpu(const std::vector<std::filesystem::path>& programs);

// Removes the values of exactly these programs; true when at least one was deleted. The error is
// the full text ("registry open: …") when the store does not exist or cannot be opened.
std::expected<bool, std::string> remove_high_performance_gpu(const std::vector<std::filesystem::path>& programs);

}  // namespace quarn::platform
