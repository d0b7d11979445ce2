#include "versions/libraries.hpp"

#include "core/paths.hpp"
#include "platform/platform.hpp"

namespace quarn {

const RulePlatform& current_rule_platform() {
  static const RulePlatform platform{platform::library_os_name, "x86_64"};
  return platform;
}

bool library_rules_allow(const Library& library, const RulePlatform& platform) {
  if (!library.rules) return true;
  bool allowed = false;
  for (const auto& rule : *library.rules) {
    bool applies = !rule.os || ((!rule.os->name || *rule.os->name == platform.os_name) &&
                                (!rule.os->arch || *rule.os->arch == platform.arch));
    if (applies) allowed = rule.action == "allow";
  }
  return allowed;
}

std::string library_key(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto colon = name.find(':', start);
    parts.push_back(name.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() >= 4) return std::string(parts[0]) + ":" + std::string(parts[1]) + ":" + std::string(parts[3]);
  if (parts.size() >= 2) return std::string(parts[0]) + ":" + std::string(parts[1]);
  return std::string(name);
}

namespace {
std::filesystem::path join_slashed(std::filesystem::path base, std::string_view relative) {
  std::size_t start = 0;
  while (start <= relative.size()) {
    auto slash = relative.find('/', start);
    auto part = relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty()) base /= path_from_utf8(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return base;
}
}  // namespace

std::vector<ClasspathEntry> build_classpath(const VersionMeta& meta, const std::filesystem::path& root,
                                            std::string_view version_id, const RulePlatform& platform) {
  std::vector<ClasspathEntry> out;
  auto libraries = libraries_dir(root);
  for (const auto& lib : meta.libraries) {
    if (!library_rules_allow(lib, platform)) continue;
    if (!lib.downloads || !lib.downloads->artifact) continue;
    out.push_back({library_key(lib.name), join_slashed(libraries, lib.downloads->artifact->path)});
  }
  auto id = path_from_utf8(version_id);
  out.push_back({"", root / "versions" / id / path_from_utf8(std::string(version_id) + ".jar")});
  return out;
}

std::string join_classpath(const std::vector<ClasspathEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += platform::classpath_separator;
    out += path_to_utf8(e.path);
  }
  return out;
}

}  // namespace quarn
