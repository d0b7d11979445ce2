#pragma once
// Choosing an installed Java for a required major version.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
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

// Remembers each Java's answer by the file it resolves to, with that file's size and change
// time, so that a launch does not start every installed JVM again and links to one JVM (PATH,
// /usr/lib/jvm aliases) are probed once. A failed probe is not remembered. Thread-safe.
class JavaProbeCache {
 public:
  explicit JavaProbeCache(JavaProbe probe) : probe_(std::move(probe)) {}
  std::optional<std::uint32_t> operator()(const std::filesystem::path& executable);

 private:
  struct Entry {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed{};
    std::uint32_t major = 0;
  };
  JavaProbe probe_;
  std::mutex m_;
  std::map<std::filesystem::path, Entry> known_;
};

// The same over this system's candidates, probed with `probe_java_version` (answers kept in a
// process-wide JavaProbeCache). Blocking.
std::optional<JavaInstall> find_installed_java(std::uint32_t required);

}  // namespace quarn
