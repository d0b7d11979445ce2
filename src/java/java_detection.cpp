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

std::optional<std::uint32_t> JavaProbeCache::operator()(const std::filesystem::path& executable) {
  std::error_code ec;
  auto target = std::filesystem::canonical(executable, ec);
  if (ec) return probe_(executable);
  auto size = std::filesystem::file_size(target, ec);
  if (ec) return probe_(executable);
  auto changed = std::filesystem::last_write_time(target, ec);
  if (ec) return probe_(executable);
  {
    std::lock_guard lk(m_);
    if (auto it = known_.find(target); it != known_.end() && it->second.size == size && it->second.changed == changed)
      return it->second.major;
  }
  auto major = probe_(executable);
  if (major) {
    std::lock_guard lk(m_);
    known_[target] = Entry{size, changed, *major};
  }
  return major;
}

std::optional<JavaInstall> find_installed_java(std::uint32_t required) {
  static JavaProbeCache* cache =
      new JavaProbeCache([](const std::filesystem::path& p) { return probe_java_version(p); });
  return choose_installed_java(platform::installed_java_candidates(), required,
                               [](const std::filesystem::path& p) { return (*cache)(p); });
}

}  // namespace quarn
