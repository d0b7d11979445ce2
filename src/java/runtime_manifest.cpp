#include "java/runtime_manifest.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "versions/install/relative_path.hpp"

namespace quarn {

Result<RuntimeManifestRef> find_runtime_manifest(const Json& index, std::string_view platform,
                                                 std::string_view component) {
  auto none = [&] {
    return fail(AppError::other(Cause::JavaRuntimeMissing,
                                fmt::format("no Mojang JRE for component={} platform={}", component, platform),
                                std::string(component)));
  };
  if (!index.is_object()) return none();
  auto p = index.find(std::string(platform));
  if (p == index.end() || !p->is_object()) return none();
  auto c = p->find(std::string(component));
  if (c == p->end() || !c->is_array() || c->empty()) return none();
  const Json& first = c->front();
  if (!first.is_object()) return none();
  auto m = first.find("manifest");
  if (m == first.end() || !m->is_object()) return none();
  auto url = m->find("url");
  if (url == m->end() || !url->is_string()) return none();
  RuntimeManifestRef ref{url->get<std::string>(), std::nullopt};
  if (auto sha1 = m->find("sha1"); sha1 != m->end() && sha1->is_string()) ref.sha1 = sha1->get<std::string>();
  return ref;
}

namespace {

Result<RuntimeEntry> read_entry(const std::string& key, const Json& value) {
  RuntimeEntry e;
  e.key = key;
  auto rel = check_relative_path(key, "runtime manifest");
  if (!rel) return fail(rel.error());
  e.relative = std::move(*rel);

  const Json* type = json_member(value, "type");
  if (!type || !type->is_string()) return e;
  const auto& t = type->get_ref<const std::string&>();
  if (t == "directory") {
    e.kind = RuntimeEntryKind::Directory;
  } else if (t == "file") {
    e.kind = RuntimeEntryKind::File;
    const Json* downloads = json_member(value, "downloads");
    if (!downloads) return fail(AppError::other(fmt::format("no downloads for {}", key)));
    const Json* raw = json_member(*downloads, "raw");
    if (!raw) return fail(AppError::other(fmt::format("no raw download for {}", key)));
    const Json* url = json_member(*raw, "url");
    if (!url || !url->is_string()) return fail(AppError::other(fmt::format("no url for {}", key)));
    const Json* sha1 = json_member(*raw, "sha1");
    if (!sha1 || !sha1->is_string()) return fail(AppError::other(fmt::format("no sha1 for {}", key)));
    e.url = url->get<std::string>();
    e.sha1 = sha1->get<std::string>();
    if (const Json* size = json_member(*raw, "size"); size && size->is_number_unsigned())
      e.size = size->get<std::uint64_t>();
    const Json* exec = json_member(value, "executable");
    e.executable = exec && exec->is_boolean() && exec->get<bool>();
  } else if (t == "link") {
    const Json* target = json_member(value, "target");
    if (target && target->is_string()) {
      e.kind = RuntimeEntryKind::Link;
      e.link_target = target->get<std::string>();
    }
  }
  return e;
}

}  // namespace

Result<std::vector<RuntimeEntry>> read_runtime_manifest(const Json& manifest) {
  const Json* files = json_member(manifest, "files");
  if (!files || !files->is_object()) return fail(AppError::other("Mojang JRE manifest missing files"));
  std::vector<std::pair<const std::string*, const Json*>> items;
  items.reserve(files->size());
  for (auto it = files->begin(); it != files->end(); ++it) items.emplace_back(&it.key(), &it.value());
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  std::vector<RuntimeEntry> out;
  out.reserve(items.size());
  for (const auto& [key, value] : items) {
    auto e = read_entry(*key, *value);
    if (!e) return fail(e.error());
    out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace quarn
