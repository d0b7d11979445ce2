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
#include "platform/files.hpp"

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

// Remembers each Java's answer by the file it resolves to and what identifies that file (device,
// inode, size and change time; see platform::FileIdentity), so that a launch does not start
// every installed JVM again and links to one JVM (PATH, /usr/lib/jvm aliases) are probed once,
// while a JVM replaced under its old modification time is asked again. A failed probe is not
// remembered, and neither is the answer of a `java` that may answer otherwise while its file stays
// the same: a script (asdf and jenv shims are shell scripts; a wrapper may choose a JVM by folder
// or environment), a link to a program of another name (mise's shims all lead to mise itself),
// or anything in a version manager's "shims" folder, told from the files alone, never by running
// them. Thread-safe.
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
  // Drops the answers of Javas whose file is gone. Blocking.
  void forget_gone();

 private:
  struct Entry {
    platform::FileIdentity file;
    std::uint32_t major = 0;

    bool operator==(const Entry&) const = default;
  };
  struct Identity {
    std::filesystem::path target;
    platform::FileIdentity file;
    bool keep = false;  // an answer that may be remembered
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
// (read before probing, written when something was learnt or a Java has gone; a damaged one is
// kept aside and started afresh). Blocking.
std::optional<JavaInstall> find_installed_java(std::uint32_t required, const std::filesystem::path& known_file);

// One executable's major version through the same process-wide cache and file. Blocking.
std::optional<std::uint32_t> probe_java_known(const std::filesystem::path& executable,
                                              const std::filesystem::path& known_file);

}  // namespace quarn
