#pragma once
// Choosing an installed Java for a required major version.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/json.hpp"

namespace quarn {

struct JavaInstall {
  std::filesystem::path executable;
  std::uint32_t major = 0;

  bool operator==(const JavaInstall&) const = default;
};

using JavaProbe = std::function<std::optional<std::uint32_t>(const std::filesystem::path&)>;

// The candidate with the smallest major version that is not below `required`; the earlier
// candidate wins a tie. `majors` holds each candidate's answer, in the same order.
std::optional<JavaInstall> choose_installed_java(const std::vector<std::filesystem::path>& candidates,
                                                 const std::vector<std::optional<std::uint32_t>>& majors,
                                                 std::uint32_t required);
// The same, asking `probe` for each candidate in turn. Blocking.
std::optional<JavaInstall> choose_installed_java(const std::vector<std::filesystem::path>& candidates,
                                                 std::uint32_t required, const JavaProbe& probe);

// Remembers each Java's answer by the file it resolves to, with that file's size and change
// time, so that a launch does not start every installed JVM again and links to one JVM (PATH,
// /usr/lib/jvm aliases) are probed once. A failed probe is not remembered. Thread-safe.
class JavaProbeCache {
 public:
  explicit JavaProbeCache(JavaProbe probe) : probe_(std::move(probe)) {}
  std::optional<std::uint32_t> operator()(const std::filesystem::path& executable);

  // Every candidate's answer, in order. The JVMs not known yet are probed side by side, each
  // once however many links lead to it. Blocking.
  std::vector<std::optional<std::uint32_t>> probe_all(const std::vector<std::filesystem::path>& candidates);

  // What the cache knows, as a document for disk, and such a document read back: an answer
  // whose file has changed since is asked again all the same. Entries that cannot be read are
  // passed over.
  Json to_json() const;
  void remember(const Json& doc);

 private:
  struct Entry {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed{};
    std::uint32_t major = 0;

    bool operator==(const Entry&) const = default;
  };
  struct Identity {
    std::filesystem::path target;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed{};
  };
  static std::optional<Identity> identify(const std::filesystem::path& executable);
  std::optional<std::uint32_t> known(const Identity& id);
  void learn(const Identity& id, std::uint32_t major);

  JavaProbe probe_;
  mutable std::mutex m_;
  std::map<std::filesystem::path, Entry> known_;
};

// The file in the data root where the answers of earlier runs are kept, so that a new process
// starts only the JVMs that changed since.
inline constexpr std::string_view kJavaProbeFile = "java-probes.json";

// The installed Java for `required` among this system's candidates, probed with
// `probe_java_version`. Answers are kept in a process-wide JavaProbeCache and in `known_file`
// (read before probing, written when something new was learnt; a damaged one is kept aside
// and started afresh). Blocking.
std::optional<JavaInstall> find_installed_java(std::uint32_t required, const std::filesystem::path& known_file);

// One executable's major version through the same process-wide cache and file. Blocking.
std::optional<std::uint32_t> probe_java_known(const std::filesystem::path& executable,
                                              const std::filesystem::path& known_file);

}  // namespace quarn
