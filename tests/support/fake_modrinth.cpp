#include "support/fake_modrinth.hpp"

#include "core/download_hash.hpp"

namespace quarn::testing {

FakeModrinth::FakeModrinth(FakeServer& server) : server_(server) {
  server_.route_prefix("GET", "/v2/project/", [this](const FakeRequest& req) { return answer(req); });
}

void FakeModrinth::add(FakeModrinthProject p) {
  if (p.files.empty())
    p.files.push_back({p.slug + "-" + p.version_number + ".jar", "jar of " + p.slug + " " + p.version_number});
  Json files = Json::array();
  for (const auto& f : p.files) {
    server_.serve("/data/" + p.id + "/" + f.filename, f.bytes);
    files.push_back(Json{{"hashes", {{"sha512", std::string(128, 'e')}, {"sha1", sha1_hex(f.bytes)}}},
                         {"url", file_url(p.id, f.filename)},
                         {"filename", f.filename},
                         {"primary", f.primary},
                         {"size", f.bytes.size()},
                         {"file_type", nullptr}});
  }
  Json version{{"game_versions", {"1.21.4"}},
               {"loaders", {"fabric"}},
               {"id", p.version_id},
               {"project_id", p.id},
               {"name", p.title + " " + p.version_number},
               {"version_number", p.version_number},
               {"version_type", "release"},
               {"files", files}};
  Json project{{"slug", p.slug}, {"title", p.title}, {"id", p.id}, {"project_type", "mod"}};
  if (p.icon_url) project["icon_url"] = *p.icon_url;
  std::lock_guard lk(m_);
  versions_[p.slug] = Json::array({version});
  versions_[p.id] = Json::array({version});
  projects_[p.id] = project;
}

void FakeModrinth::answer_versions(const std::string& project, FakeResponse response) {
  std::lock_guard lk(m_);
  versions_override_[project] = std::move(response);
}

void FakeModrinth::answer_project(const std::string& id, FakeResponse response) {
  std::lock_guard lk(m_);
  project_override_[id] = std::move(response);
}

std::string FakeModrinth::file_url(const std::string& id, const std::string& filename) const {
  return std::string(kFakeModrinthCdn) + "/data/" + id + "/" + filename;
}

Json FakeModrinth::config() const {
  return Json{{"origin_overrides",
               {{std::string(kFakeModrinthApi), server_.origin()}, {std::string(kFakeModrinthCdn), server_.origin()}}}};
}

std::vector<std::pair<std::string, std::string>> FakeModrinth::versions_requests() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& r : server_.log()) {
    if (!r.path.starts_with("/v2/project/") || !r.path.ends_with("/version")) continue;
    auto rest = r.path.substr(12);
    out.emplace_back(rest.substr(0, rest.size() - 8), r.query);
  }
  return out;
}

std::size_t FakeModrinth::project_requests() const {
  std::size_t n = 0;
  for (const auto& r : server_.log())
    if (r.path.starts_with("/v2/project/") && !r.path.ends_with("/version")) ++n;
  return n;
}

FakeResponse FakeModrinth::answer(const FakeRequest& req) {
  std::string rest = req.path.substr(12);
  std::lock_guard lk(m_);
  if (rest.ends_with("/version")) {
    auto project = rest.substr(0, rest.size() - 8);
    if (auto it = versions_override_.find(project); it != versions_override_.end()) return it->second;
    if (auto it = versions_.find(project); it != versions_.end()) return FakeResponse::json(it->second);
    return FakeResponse::json(Json{{"error", "not_found"}, {"description", "the requested route does not exist"}}, 404);
  }
  if (auto it = project_override_.find(rest); it != project_override_.end()) return it->second;
  if (auto it = projects_.find(rest); it != projects_.end()) return FakeResponse::json(it->second);
  return FakeResponse::json(Json{{"error", "not_found"}}, 404);
}

}  // namespace quarn::testing
