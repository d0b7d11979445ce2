#pragma once
// Choosing an installed Java for a required major version.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace quarn {

struct JavaInstall {
  std::filesystem::path executable;
  std::uint32_t major = 0;

  bool operator==(const JavaInstall&) const = default;
};

using JavaProbe = std::function<std::optional<std::uint32_t>(const std::filesystem::path&)>;

// Probes every candidate in order and keeps the one with the smallest major version that is not
// below `required`; the earlier candidate wins a tie. Blocking.
std::optional<JavaInstall> choose_installed_java(const std::vector<std::filesystem::path>& candidates,
                                                 std::uint32_t required, const JavaProbe& probe);

// The same over this system's candidates, probed with `probe_java_version`. Blocking.
std::optional<JavaInstall> find_installed_java(std::uint32_t required);

}  // namespace quarn
