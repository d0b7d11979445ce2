#include "mods/mod_folder.hpp"

#include <algorithm>

#include "core/atomic_file.hpp"
#include "core/keyed_lock.hpp"
#include "core/paths.hpp"
#include "core/relative_path.hpp"
#include "core/rename.hpp"
#include "core/temporary_names.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace quarn {

bool entry_present(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

namespace {

// One lock per metadata file. Never destroyed: detached tasks may outlive static teardown.
KeyedLocks& meta_locks() {
  static KeyedLocks* locks = new KeyedLocks;
  return *locks;
}

JsonResult<ModEntryMeta> read_entry(const RepeatedKeys& repeats, const Json& v) {
  ModEntryMeta m;
  RecordReader r(v, "ModEntryMeta");
  r.required("project_id", m.project_id, as_string())
      .required("version_id", m.version_id, as_string())
      .required("version_number", m.version_number, as_string())
      .optional("project_title", m.project_title, as_string())
      .optional("icon_url", m.icon_url, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  if (auto ok = repeats.check(v, {"project_id", "version_id", "version_number", "project_title", "icon_url"}); !ok)
    return std::unexpected(ok.error());
  return m;
}

struct StoredMeta {
  InstanceMeta meta;
  bool unreadable = false;  // present, but not readable or not a metadata document
};

StoredMeta read_stored_meta(const fs::path& path) {
  if (!entry_present(path)) return {};
  auto text = read_file(path);
  if (!text) return {{}, true};
  auto parsed = parse_mod_meta(*text);
  if (!parsed) return {{}, true};
  return {std::move(*parsed), false};
}

}  // namespace

ModEntry make_mod_entry(std::string filename, std::uint64_t size, bool enabled, const ModEntryMeta* meta) {
  ModEntry e{std::move(filename), size, enabled};
  if (meta) {
    e.project_id = meta->project_id;
    e.version_id = meta->version_id;
    e.version_number = meta->version_number;
    e.project_title = meta->project_title;
    e.icon_url = meta->icon_url;
  }
  return e;
}

Result<fs::path> instance_mods_dir(const fs::path& root, std::string_view instance_id) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) return dir;
  return *dir / "mods";
}

Result<fs::path> instance_meta_path(const fs::path& root, std::string_view instance_id) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) return dir;
  return *dir / std::string(kModMetaFile);
}

Status check_filename(std::string_view name) {
  bool bad = name.empty() || name == "." || name == ".." || platform::is_reserved_file_name(name);
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') bad = true;
  // A file named like the launcher's temporary files would be taken for an interrupted one and
  // removed at the next start.
  if (bad || is_temporary_file_name(name)) {
    AppError refused = AppError::other(Cause::UnsafePath, "invalid filename");
    refused.path = std::string(name);
    return fail(std::move(refused));
  }
  return {};
}

Status check_download_filename(std::string_view name) {
  if (auto ok = check_filename(name); !ok) return ok;
  if (auto ok = check_relative_path(name); !ok) return fail(ok.error());
  return {};
}

std::string mod_meta_to_text(const InstanceMeta& meta) {
  Json mods = Json::object();
  for (const auto& [name, m] : meta.mods) {
    Json e = Json::object();
    e["project_id"] = m.project_id;
    e["version_id"] = m.version_id;
    e["version_number"] = m.version_number;
    e["project_title"] = json_or_null(m.project_title);
    e["icon_url"] = json_or_null(m.icon_url);
    mods[name] = std::move(e);
  }
  Json doc = Json::object();
  doc["mods"] = std::move(mods);
  if (meta.boost_disabled) doc["boost_disabled"] = *meta.boost_disabled;
  return to_pretty(doc);
}

JsonResult<InstanceMeta> parse_mod_meta(std::string_view text) {
  // A file name may repeat (the later entry wins); record keys may not.
  auto parsed = parse_json_with_repeats(text);
  if (!parsed) return std::unexpected(parsed.error());
  const Json* doc = &parsed->value;
  const RepeatedKeys& repeats = parsed->repeated;
  if (!doc->is_object()) return std::unexpected(invalid_type(*doc, "struct InstanceMeta"));
  if (auto ok = repeats.check(*doc, {"mods", "boost_disabled"}); !ok) return std::unexpected(ok.error());
  InstanceMeta meta;
  if (auto off = doc->find("boost_disabled"); off != doc->end()) {
    auto names = json_list(as_string())(*off);
    if (!names) return std::unexpected(names.error());
    meta.boost_disabled.emplace(names->begin(), names->end());
  }
  auto it = doc->find("mods");
  if (it == doc->end()) return meta;
  if (!it->is_object()) return std::unexpected(invalid_type(*it, "a map"));
  for (const auto& [name, value] : it->items()) {
    auto entry = read_entry(repeats, value);
    if (!entry) return std::unexpected(entry.error());
    meta.mods[name] = std::move(*entry);
  }
  return meta;
}

Task<InstanceMeta> read_mod_meta(fs::path root, std::string instance_id) {
  auto path = instance_meta_path(root, instance_id);
  if (!path) co_return InstanceMeta{};
  auto stored = co_await run_blocking([&]() -> Result<StoredMeta> { return read_stored_meta(*path); });
  co_return stored ? std::move(stored->meta) : InstanceMeta{};
}

Task<Status> update_mod_meta(fs::path root, std::string instance_id, ModMetaEdit edit) {
  auto path = instance_meta_path(root, instance_id);
  if (!path) co_return fail(path.error());
  auto held = co_await lock_key(meta_locks(), path_lock_key(*path));
  co_return co_await run_blocking([&]() -> Status {
    auto stored = read_stored_meta(*path);
    if (stored.unreadable) {
      if (auto aside = keep_aside(*path); !aside) return fail(aside.error());
    }
    edit(stored.meta);
    std::string text;
    try {
      text = mod_meta_to_text(stored.meta);
    } catch (const std::exception& ex) {
      return fail(AppError::json(ex.what()));
    }
    return write_file_atomic(*path, text);
  });
}

Task<Result<std::vector<ModEntry>>> list_mods(fs::path root, std::string instance_id) {
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  if (!entry_present(*dir)) co_return std::vector<ModEntry>{};
  auto meta = co_await read_mod_meta(root, instance_id);
  co_return co_await run_blocking([&]() -> Result<std::vector<ModEntry>> {
    std::vector<ModEntry> out;
    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec) return fail(AppError::io(ec, *dir));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return fail(AppError::io(ec, *dir));
      auto name = path_to_utf8(it->path().filename());
      if (!is_valid_utf8(name)) continue;
      bool enabled;
      std::string listed;
      if (name.ends_with(kDisabledSuffix)) {
        enabled = false;
        listed = name.substr(0, name.size() - kDisabledSuffix.size());
      } else if (name.ends_with(".jar")) {
        enabled = true;
        listed = name;
      } else {
        continue;
      }
      // A sub-folder with a matching name is listed like a file; its size is what the file
      // system reports for the folder entry.
      auto st = fs::status(it->path(), ec);
      if (ec) return fail(AppError::io(ec, *dir));
      std::uint64_t size = 0;
      if (fs::is_regular_file(st)) {
        size = fs::file_size(it->path(), ec);
        if (ec) return fail(AppError::io(ec, *dir));
      }
      auto found = meta.mods.find(listed);
      out.push_back(
          make_mod_entry(std::move(listed), size, enabled, found == meta.mods.end() ? nullptr : &found->second));
    }
    if (ec) return fail(AppError::io(ec, *dir));
    sort_by_lower_name(
        out, [](const ModEntry& e) -> const std::string& { return e.project_title ? *e.project_title : e.filename; });
    return out;
  });
}

Task<Status> set_mod_file_enabled(fs::path root, std::string instance_id, std::string filename, bool enabled) {
  if (auto ok = check_filename(filename); !ok) co_return ok;
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  co_return co_await run_blocking([&] { return switch_file_enabled(*dir, filename, enabled); });
}

Status switch_file_enabled(const fs::path& dir, std::string_view filename, bool enabled) {
  auto on = dir / path_from_utf8(filename);
  auto off = dir / path_from_utf8(std::string(filename) + std::string(kDisabledSuffix));
  const auto& from = enabled ? off : on;
  const auto& to = enabled ? on : off;
  if (!entry_present(from)) return {};
  return rename_without_replacing(from, to);
}

}  // namespace quarn
