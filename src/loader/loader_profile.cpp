#include "loader/loader_profile.hpp"

#include "core/atomic_file.hpp"
#include "core/json.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

bool exists_now(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

JsonResult<std::pair<std::string, fs::path>> read_entry(const Json& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a tuple of size 2"));
  if (v.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", v.size()));
  auto key = json_string(v[0]);
  if (!key) return std::unexpected(key.error());
  auto path = json_string(v[1]);
  if (!path) return std::unexpected(path.error());
  return std::pair{std::move(*key), path_from_utf8(*path)};
}

JsonResult<fs::path> read_path(const Json& v) {
  auto text = json_string(v);
  if (!text) return std::unexpected(text.error());
  return path_from_utf8(*text);
}

}  // namespace

bool is_valid_main_class(std::string_view name) {
  if (name.empty()) return false;
  bool segment_start = true;
  for (char c : name) {
    if (c == '.') {
      if (segment_start) return false;
      segment_start = true;
      continue;
    }
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && !segment_start)) return false;
    segment_start = false;
  }
  return !segment_start;
}

Result<std::string> serialize_loader_profile(const LoaderProfile& profile) {
  try {
    Json entries = Json::array();
    for (const auto& [key, path] : profile.library_entries) entries.push_back(Json::array({key, path_to_utf8(path)}));
    Json doc = Json::object();
    doc["loader_version"] = profile.loader_version;
    doc["main_class"] = profile.main_class;
    doc["library_entries"] = std::move(entries);
    doc["extra_game_args"] = profile.extra_game_args;
    doc["extra_jvm_args"] = profile.extra_jvm_args;
    doc["client_jar_override"] =
        profile.client_jar_override ? Json(path_to_utf8(*profile.client_jar_override)) : Json(nullptr);
    return to_pretty(doc);
  } catch (const std::exception& e) {
    // The writer refuses text that is not UTF-8 (a path of raw bytes).
    return fail(AppError::json(e.what()));
  }
}

Result<LoaderProfile> deserialize_loader_profile(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return fail(AppError::json(doc.error()));
  LoaderProfile out;
  Converter<std::string> str = json_string;
  RecordReader rr(*doc, "LoaderProfile");
  rr.required("loader_version", out.loader_version, str)
      .required("main_class", out.main_class, str)
      .required<std::vector<std::pair<std::string, fs::path>>>("library_entries", out.library_entries,
                                                               json_list<std::pair<std::string, fs::path>>(read_entry))
      .required<std::vector<std::string>>("extra_game_args", out.extra_game_args, json_list(str))
      .required<std::vector<std::string>>("extra_jvm_args", out.extra_jvm_args, json_list(str))
      .optional<fs::path>("client_jar_override", out.client_jar_override, read_path);
  if (auto r = rr.finish(); !r) return fail(AppError::json(r.error()));
  // A hand-edited file must not smuggle a JVM option in as the main class.
  if (!is_valid_main_class(out.main_class)) return fail(AppError::json("unusable main class: " + out.main_class));
  return out;
}

Task<std::optional<LoaderProfile>> read_stored_profile(fs::path file) {
  if (!exists_now(file)) co_return std::nullopt;
  auto text = co_await run_blocking([&] { return read_file(file); });
  if (!text) co_return std::nullopt;
  auto profile = deserialize_loader_profile(*text);
  if (!profile) co_return std::nullopt;
  for (const auto& [key, path] : profile->library_entries)
    if (!exists_now(path)) co_return std::nullopt;
  co_return std::move(*profile);
}

Task<std::optional<LoaderProfile>> read_loader_profile(fs::path loader_dir) {
  auto profile = co_await read_stored_profile(loader_dir / kLoaderProfileFile);
  if (profile && profile->client_jar_override && !exists_now(*profile->client_jar_override)) co_return std::nullopt;
  co_return profile;
}

Task<void> store_loader_profile(fs::path file, LoaderProfile profile) {
  auto bytes = serialize_loader_profile(profile);
  if (!bytes) {
    log()->warn("loader profile {} not stored: {}", path_to_utf8(file), display_app_error(bytes.error()));
    co_return;
  }
  auto written = co_await write_file_atomic_async(file, std::move(*bytes));
  if (!written) log()->warn("loader profile {} not stored: {}", path_to_utf8(file), display_app_error(written.error()));
}

}  // namespace quarn
