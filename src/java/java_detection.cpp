#include "java/java_detection.hpp"

#include <algorithm>
#include <fstream>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "java/java_probe.hpp"
#include "platform/java_search.hpp"

namespace quarn {

namespace fs = std::filesystem;

std::optional<JavaInstall> choose_installed_java(const std::vector<fs::path>& candidates,
                                                 const std::vector<std::optional<std::uint32_t>>& majors,
                                                 std::uint32_t required) {
  std::optional<JavaInstall> best;
  for (std::size_t i = 0; i < candidates.size() && i < majors.size(); ++i) {
    const auto& major = majors[i];
    if (!major || *major < required) continue;
    if (!best || *major < best->major) best = JavaInstall{candidates[i], *major};
  }
  return best;
}

std::optional<JavaInstall> choose_installed_java(const std::vector<fs::path>& candidates, std::uint32_t required,
                                                 const JavaProbe& probe) {
  std::vector<std::optional<std::uint32_t>> majors;
  majors.reserve(candidates.size());
  for (const auto& c : candidates) majors.push_back(probe(c));
  return choose_installed_java(candidates, majors, required);
}

namespace {

// Whether `executable`, which resolves to `target`, may answer otherwise while the file stays the
// same (see JavaProbeCache). A file whose start cannot be read counts as such.
bool answer_may_change(const fs::path& executable, const fs::path& target) {
  if (!ascii_iequals(path_to_utf8(executable.filename()), path_to_utf8(target.filename()))) return true;
  for (const auto* path : {&executable, &target})
    for (const auto& part : *path)
      if (part == "shims") return true;
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return true;  // nothing to read the start of without waiting
  std::ifstream in(target, std::ios::binary);
  char start[2] = {};
  if (!in.read(start, sizeof start)) return true;
  return start[0] == '#' && start[1] == '!';
}

}  // namespace

std::optional<JavaProbeCache::Identity> JavaProbeCache::identify(const fs::path& executable) {
  std::error_code ec;
  Identity id;
  id.target = fs::canonical(executable, ec);
  if (ec) return std::nullopt;
  auto file = platform::file_identity(id.target);
  if (!file) return std::nullopt;
  id.file = *file;
  id.keep = !answer_may_change(executable, id.target);
  return id;
}

std::optional<std::uint32_t> JavaProbeCache::known(const Identity& id) {
  if (!id.keep) return std::nullopt;
  std::lock_guard lk(m_);
  if (auto it = known_.find(id.target); it != known_.end() && it->second.file == id.file) return it->second.major;
  return std::nullopt;
}

void JavaProbeCache::learn(const Identity& id, std::uint32_t major) {
  if (!id.keep) return;
  std::lock_guard lk(m_);
  known_[id.target] = Entry{id.file, major};
}

std::optional<std::uint32_t> JavaProbeCache::operator()(const fs::path& executable) {
  auto id = identify(executable);
  if (!id) return probe_(executable);
  if (auto major = known(*id)) return major;
  auto major = probe_(executable);
  if (major) learn(*id, *major);
  return major;
}

std::vector<std::optional<std::uint32_t>> JavaProbeCache::probe_all(const std::vector<fs::path>& candidates) {
  std::vector<std::optional<std::uint32_t>> answers(candidates.size());
  std::vector<std::optional<Identity>> ids(candidates.size());
  // One probe per JVM not known yet: the first candidate that leads to it is the one started;
  // a candidate that is there but cannot be looked at is probed as it stands, a missing one not
  // at all.
  std::vector<std::size_t> to_probe;
  auto probed_alike = [&](std::size_t i) -> std::optional<std::size_t> {
    for (std::size_t j : to_probe)
      if (ids[j] && ids[j]->target == ids[i]->target) return j;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    ids[i] = identify(candidates[i]);
    std::error_code ec;
    if (!ids[i] && !fs::exists(candidates[i], ec) && !ec) continue;
    if (ids[i]) {
      if ((answers[i] = known(*ids[i]))) continue;
      if (probed_alike(i)) continue;
    }
    to_probe.push_back(i);
  }
  {
    std::vector<std::jthread> probes;
    probes.reserve(to_probe.size());
    for (std::size_t i : to_probe) probes.emplace_back([&, i] { answers[i] = probe_(candidates[i]); });
  }
  for (std::size_t i : to_probe)
    if (answers[i] && ids[i]) learn(*ids[i], *answers[i]);
  // Links to a JVM probed just now take its answer.
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (!answers[i] && ids[i])
      if (auto j = probed_alike(i)) answers[i] = answers[*j];
  return answers;
}

Json JavaProbeCache::to_json() const {
  Json list = Json::array();
  std::lock_guard lk(m_);
  for (const auto& [target, e] : known_)
    list.push_back(Json{{"path", path_to_utf8(target)},
                        {"device", e.file.device},
                        {"inode", e.file.inode},
                        {"size", e.file.size},
                        {"changed", e.file.changed},
                        {"major", e.major}});
  return Json{{"javas", std::move(list)}};
}

void JavaProbeCache::remember(const Json& doc) {
  if (!doc.is_object() || !doc.contains("javas") || !doc["javas"].is_array()) return;
  std::lock_guard lk(m_);
  for (const auto& j : doc["javas"]) {
    if (!j.is_object()) continue;
    auto field = [&](const char* key, auto read) -> decltype(read(j)) {
      if (!j.contains(key)) return std::unexpected(std::string("no ") + key);
      return read(j[key]);
    };
    auto path = field("path", json_string);
    auto device = field("device", json_u64);
    auto inode = field("inode", json_u64);
    auto size = field("size", json_u64);
    auto changed = field("changed", json_i64);
    auto major = field("major", json_u32);
    // Entries of the older form, keyed by the modification time, have no device and are asked again.
    if (!path || !device || !inode || !size || !changed || !major) continue;
    known_.try_emplace(path_from_utf8(*path), Entry{{*device, *inode, *size, *changed}, *major});
  }
}

void JavaProbeCache::forget_gone() {
  std::lock_guard lk(m_);
  std::erase_if(known_, [](const auto& entry) {
    std::error_code ec;
    return fs::symlink_status(entry.first, ec).type() == fs::file_type::not_found;
  });
}

namespace {

// The process's answers, and the lock that keeps two launches from probing the same JVMs at once.
struct KnownJavas {
  std::mutex busy;
  JavaProbeCache cache{[](const fs::path& p) { return probe_java_version(p); }};
};

KnownJavas& known_javas() {
  static auto* known = new KnownJavas;
  return *known;
}

// Reads the answers of earlier runs into the cache; returns the document as read.
Json load_known(JavaProbeCache& cache, const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return Json();
  auto text = read_file(file);
  auto doc = text ? parse_json(*text) : JsonResult<Json>(std::unexpected(std::string("unreadable")));
  if (!doc) {
    spdlog::warn("{} could not be read; the installed Javas are asked again", path_to_utf8(file));
    if (text) (void)keep_aside(file);
    return Json();
  }
  cache.remember(*doc);
  return *doc;
}

void save_known(JavaProbeCache& cache, const fs::path& file, const Json& before) {
  cache.forget_gone();
  Json now = cache.to_json();
  if (now == before) return;
  if (auto r = write_file_atomic(file, now.dump(2)); !r)
    spdlog::warn("{} could not be written: {}", path_to_utf8(file), display_app_error(r.error()));
}

}  // namespace

std::optional<JavaInstall> find_installed_java(std::uint32_t required, const fs::path& known_file) {
  auto& known = known_javas();
  std::lock_guard lk(known.busy);
  Json before = load_known(known.cache, known_file);
  auto candidates = platform::installed_java_candidates();
  auto majors = known.cache.probe_all(candidates);
  save_known(known.cache, known_file, before);
  return choose_installed_java(candidates, majors, required);
}

std::optional<std::uint32_t> probe_java_known(const fs::path& executable, const fs::path& known_file) {
  auto& known = known_javas();
  std::lock_guard lk(known.busy);
  Json before = load_known(known.cache, known_file);
  auto major = known.cache(executable);
  save_known(known.cache, known_file, before);
  return major;
}

}  // namespace quarn
