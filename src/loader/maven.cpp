#include "loader/maven.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/paths.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

bool has_separator(std::string_view s) {
  return s.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> split_colons(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    auto at = s.find(':');
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s = s.substr(at + 1);
  }
  return out;
}

bool is_plain_relative(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.front() == '\\') return false;
  if (rel.find('\0') != std::string_view::npos || rel.find(':') != std::string_view::npos) return false;
  while (true) {
    auto sep = rel.find_first_of("/\\");
    if (rel.substr(0, sep) == "..") return false;
    if (sep == std::string_view::npos) return true;
    rel = rel.substr(sep + 1);
  }
}

Result<std::string> maven_relative_path(std::string_view name) {
  // A library name of the loader's data that names no file: the loader's data cannot be used.
  auto bad = [&] {
    return fail(
        AppError::with_cause(Cause::LoaderUnusable, fmt::format("bad maven coords: {}", name), std::string(name)));
  };
  auto parts = split_colons(name);
  if (parts.size() < 3) return bad();
  std::string group(parts[0]);
  for (auto& c : group)
    if (c == '.') c = '/';
  auto artifact = parts[1], version = parts[2];
  std::string_view classifier = parts.size() >= 4 ? parts[3] : std::string_view();
  // Artifact, version and classifier each stay one file or folder name.
  if (has_separator(artifact) || has_separator(version) || has_separator(classifier)) return bad();
  auto file = fmt::format("{}-{}{}{}.jar", artifact, version, parts.size() >= 4 ? "-" : "", classifier);
  auto rel = fmt::format("{}/{}/{}/{}", group, artifact, version, file);
  if (!is_plain_relative(rel) || artifact == ".." || version == "..") return bad();
  return rel;
}

Result<std::pair<std::string, std::string>> maven_library_url(std::string_view name,
                                                              const std::optional<std::string>& base,
                                                              std::string_view default_base) {
  auto rel = maven_relative_path(name);
  if (!rel) return fail(rel.error());
  std::string b = base ? *base : std::string(default_base);
  while (!b.empty() && b.back() == '/') b.pop_back();
  auto url = b + "/" + *rel;
  return std::pair{std::move(*rel), std::move(url)};
}

Result<fs::path> library_file(const fs::path& libraries, std::string_view relative) {
  auto refuse = [&] {
    return fail(
        AppError::with_cause(Cause::UnsafePath, fmt::format("unsafe path: {}", relative), std::string(relative)));
  };
  if (!is_plain_relative(relative)) return refuse();
  auto joined = libraries / path_from_utf8(relative);
  auto base = libraries.lexically_normal();
  auto norm = joined.lexically_normal();
  auto [b, n] = std::mismatch(base.begin(), base.end(), norm.begin(), norm.end());
  // The normal form of the base may end in an empty part ("libs/"); it matches anything.
  for (; b != base.end(); ++b)
    if (!b->empty()) return refuse();
  if (n == norm.end()) return refuse();
  return joined;
}

}  // namespace quarn
