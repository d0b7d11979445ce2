#include "java/java_detection.hpp"

#include "java/java_probe.hpp"
#include "platform/java_search.hpp"

namespace quarn {

std::optional<JavaInstall> choose_installed_java(const std::vector<std::filesystem::path>& candidates,
                                                 std::uint32_t required, const JavaProbe& probe) {
  std::optional<JavaInstall> best;
  for (const auto& c : candidates) {
    auto major = probe(c);
    if (!major || *major < required) continue;
    if (!best || *major < best->major) best = JavaInstall{c, *major};
  }
  return best;
}

std::optional<JavaInstall> find_installed_java(std::uint32_t required) {
  return choose_installed_java(platform::installed_java_candidates(), required,
                               [](const std::filesystem::path& p) { return probe_java_version(p); });
}

}  // namespace quarn
