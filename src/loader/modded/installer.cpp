#include "loader/modded/installer.hpp"

#include <fmt/format.h>

#include "archive/zip_reader.hpp"
#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "loader/maven.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

const std::string* text_member(const Json& object, std::string_view key) {
  auto* v = json_member(object, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

Result<zip::Archive> open_installer(const fs::path& installer) { return zip::Archive::open_file(installer); }

}  // namespace

Status write_replacing(const fs::path& path, std::string_view bytes) { return write_file_atomic(path, bytes); }

std::string modded_maven_path(std::string_view name) {
  auto f = split_colons(name);
  if (f.size() < 3) return std::string(name);
  std::string group(f[0]);
  for (auto& c : group)
    if (c == '.') c = '/';
  std::string extension = "jar";
  if (f.size() >= 5) {
    extension = f[4];
  } else {
    // The installers write an extension after "@" at the end of the last field.
    auto& last = f.back();
    if (auto at = last.rfind('@'); at != std::string_view::npos) {
      extension = last.substr(at + 1);
      last = last.substr(0, at);
    }
  }
  std::string classifier = f.size() >= 4 ? "-" + std::string(f[3]) : "";
  return fmt::format("{}/{}/{}/{}-{}{}.{}", group, f[1], f[2], f[1], f[2], classifier, extension);
}

std::optional<InstallerLibrary> parse_installer_library(const Json& value) {
  auto* name = text_member(value, "name");
  if (!name) return std::nullopt;
  InstallerLibrary lib;
  lib.name = *name;
  auto* downloads = json_member(value, "downloads");
  auto* artifact = downloads && downloads->is_object() ? json_member(*downloads, "artifact") : nullptr;
  if (artifact) {
    auto* path = text_member(*artifact, "path");
    lib.path = path ? *path : modded_maven_path(lib.name);
    if (auto* url = text_member(*artifact, "url"); url && !url->empty()) lib.url = *url;
    if (auto* sha1 = text_member(*artifact, "sha1")) lib.sha1 = *sha1;
    if (auto* size = json_member(*artifact, "size"); size && size->is_number_unsigned())
      lib.size = size->get<std::uint64_t>();
  } else {
    lib.path = modded_maven_path(lib.name);
    if (auto* base = text_member(value, "url")) {
      std::string b = *base;
      while (!b.empty() && b.back() == '/') b.pop_back();
      lib.url = b + "/" + lib.path;
    }
  }
  if (!is_plain_relative(lib.path)) return std::nullopt;
  return lib;
}

std::vector<InstallerLibrary> installer_library_list(const Json& version, const Json& install_profile) {
  std::vector<InstallerLibrary> out;
  for (const Json* doc : {&install_profile, &version}) {
    auto* libs = json_member(*doc, "libraries");
    if (!libs || !libs->is_array()) continue;
    for (const auto& v : *libs)
      if (auto lib = parse_installer_library(v)) out.push_back(std::move(*lib));
  }
  return out;
}

namespace {

Result<Json> read_zip_json(zip::Archive& archive, std::string_view name) {
  auto index = archive.find(name);
  if (!index)
    return fail(
        AppError::with_cause(Cause::LoaderUnusable, fmt::format("installer missing {}", name), std::string(name)));
  auto stream = archive.open(*index);
  if (!stream) return fail(AppError::reworded(fmt::format("installer missing {}", name), stream.error()));
  auto bytes = stream->read_document();
  if (!bytes) return fail(bytes.error());
  auto doc = parse_json(*bytes);
  if (!doc) {
    // The installer's own profile, not the launcher's data, does not read.
    AppError e = AppError::json(doc.error());
    e.cause = Cause::LoaderUnusable;
    e.path = std::string(name);
    return fail(std::move(e));
  }
  return std::move(*doc);
}

}  // namespace

Result<std::pair<Json, Json>> read_installer_profiles(const fs::path& installer) {
  auto archive = open_installer(installer);
  if (!archive) return fail(archive.error());
  auto version = read_zip_json(*archive, "version.json");
  if (!version) return fail(version.error());
  auto profile = read_zip_json(*archive, "install_profile.json");
  if (!profile) return fail(profile.error());
  return std::pair{std::move(*version), std::move(*profile)};
}

std::optional<std::string> listed_sha1(const std::vector<InstallerLibrary>& listed, std::string_view path) {
  for (const auto& lib : listed)
    if (lib.path == path && lib.sha1 && !lib.sha1->empty()) return ascii_lower(*lib.sha1);
  return std::nullopt;
}

Status extract_installer_maven(const fs::path& installer, const fs::path& libraries,
                               const std::vector<InstallerLibrary>& listed) {
  auto archive = open_installer(installer);
  if (!archive) return fail(archive.error());
  for (std::size_t i = 0; i < archive->size(); ++i) {
    auto stream = archive->open(i);
    if (!stream) return fail(stream.error());
    const auto& name = archive->entry(i).name;
    if (!name.starts_with("maven/") || name.ends_with('/')) continue;
    auto rel = std::string_view(name).substr(6);
    auto target = library_file(libraries, rel);
    if (!target) continue;  // a name that would leave the libraries folder is no payload
    if (auto made = ensure_parent_dir_sync(*target); !made) return made;
    const auto expected = listed_sha1(listed, rel);
    std::error_code ec;
    const bool present = fs::exists(fs::symlink_status(*target, ec));
    // A present copy with the listed digest is kept without reading the entry.
    if (present && expected && sha1_file_hex(*target) == *expected) continue;
    auto bytes = stream->read_all();
    if (!bytes) return fail(bytes.error());
    if (expected && sha1_hex(*bytes) != *expected) return fail(AppError::hash_mismatch(path_to_utf8(*target)));
    if (present && !expected) {
      if (auto on_disk = read_file(*target); on_disk && *on_disk == *bytes) continue;
    }
    if (auto written = write_replacing(*target, *bytes); !written) return written;
  }
  return {};
}

Status check_listed_libraries(const fs::path& libraries, const std::vector<InstallerLibrary>& listed) {
  for (const auto& lib : listed) {
    if (lib.url || !lib.sha1 || lib.sha1->empty()) continue;
    auto file = library_file(libraries, lib.path);
    if (!file) return fail(file.error());
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(*file, ec))) continue;
    if (sha1_file_hex(*file) != ascii_lower(*lib.sha1)) return fail(AppError::hash_mismatch(path_to_utf8(*file)));
  }
  return {};
}

Status extract_installer_entry(const fs::path& installer, std::string_view entry, const fs::path& destination) {
  auto archive = open_installer(installer);
  if (!archive) return fail(archive.error());
  const auto text = fmt::format("installer file {} missing", entry);
  auto index = archive->find(entry);
  if (!index) return fail(AppError::with_cause(Cause::LoaderUnusable, text, std::string(entry)));
  auto stream = archive->open(*index);
  if (!stream) return fail(AppError::reworded(text, stream.error()));
  auto bytes = stream->read_all();
  if (!bytes) return fail(bytes.error());
  return write_replacing(destination, *bytes);
}

bool matches_installer_payload(const fs::path& installer, std::string_view relative, const fs::path& file) {
  auto archive = open_installer(installer);
  if (!archive) return false;
  auto index = archive->find("maven/" + std::string(relative));
  if (!index) return false;
  auto bytes = archive->read(*index);
  auto on_disk = read_file(file, kWholeJarLimit);
  return bytes && on_disk && *bytes == *on_disk;
}

}  // namespace quarn
