#include "java/java_detection.hpp"

#include <algorithm>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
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

std::optional<JavaProbeCache::Identity> JavaProbeCache::identify(const fs::path& executable) {
  std::error_code ec;
  Identity id;
  id.target = fs::canonical(executable, ec);
  if (ec) return std::nullopt;
  id.size = fs::file_size(id.target, ec);
  if (ec) return std::nullopt;
  id.changed = fs::last_write_time(id.target, ec);
  if (ec) return std::nullopt;
  return id;
}

std::optional<std::uint32_t> JavaProbeCache::known(const Identity& id) {
  std::lock_guard lk(m_);
  if (auto it = known_.find(id.target);
      it != known_.end() && it->second.size == id.size && it->second.changed == id.changed)
    return it->second.major;
  return std::nullopt;
}

void JavaProbeCache::learn(const Identity& id, std::uint32_t major) {
  std::lock_guard lk(m_);
  known_[id.target] = Entry{id.size, id.changed, major};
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
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    ids[i] = identify(candidates[i]);
    std::error_code ec;
    if (!ids[i] && !fs::exists(candidates[i], ec) && !ec) continue;
    if (ids[i]) {
      if ((answers[i] = known(*ids[i]))) continue;
      bool queued = std::any_of(to_probe.begin(), to_probe.end(),
                                [&](std::size_t j) { return ids[j] && ids[j]->target == ids[i]->target; });
      if (queued) continue;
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
    if (!answers[i] && ids[i]) answers[i] = known(*ids[i]);
  return answers;
}

Json JavaProbeCache::to_json() const {
  Json list = Json::array();
  std::lock_guard lk(m_);
  for (const auto& [target, e] : known_)
    list.push_back(Json{{"path", path_to_utf8(target)},
                        {"size", e.size},
                        {"changed", static_cast<std::int64_t>(e.changed.time_since_epoch().count())},
                        {"major", e.major}});
  return Json{{"javas", std::move(list)}};
}

void JavaProbeCache::remember(const Json& doc) {
  if (!doc.is_object() || !doc.contains("javas") || !doc["javas"].is_array()) return;
  std::lock_guard lk(m_);
  for (const auto& j : doc["javas"]) {
    if (!j.is_object()) continue;
    auto path = j.contains("path") ? json_string(j["path"]) : JsonResult<std::string>(std::unexpected("no path"));
    auto size = j.contains("size") ? json_u64(j["size"]) : JsonResult<std::uint64_t>(std::unexpected("no size"));
    auto changed =
        j.contains("changed") ? json_i64(j["changed"]) : JsonResult<std::int64_t>(std::unexpected("no time"));
    auto major = j.contains("major") ? json_u32(j["major"]) : JsonResult<std::uint32_t>(std::unexpected("no major"));
    if (!path || !size || !changed || !major) continue;
    known_.try_emplace(path_from_utf8(*path),
                       Entry{*size, fs::file_time_type(fs::file_time_type::duration(*changed)), *major});
  }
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

void save_known(const JavaProbeCache& cache, const fs::path& file, const Json& before) {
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
