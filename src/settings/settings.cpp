#include "settings/settings.hpp"

#include <array>

#include "core/atomic_file.hpp"

namespace quarn {

namespace {
constexpr std::array<std::string_view, 3> kGcNames = {"g1", "zgc", "parallel"};
}

std::string_view gc_kind_name(GcKind g) { return kGcNames[static_cast<std::size_t>(g)]; }
Json serialize_gc_kind(GcKind g) { return Json(gc_kind_name(g)); }

JsonResult<GcKind> deserialize_gc_kind(const Json& v) {
  auto i = json_variant(v, kGcNames);
  if (!i) return std::unexpected(i.error());
  return static_cast<GcKind>(*i);
}

Json serialize_app_settings(const AppSettings& s) {
  Json j = Json::object();
  j["default_min_ram_mb"] = s.default_min_ram_mb;
  j["default_max_ram_mb"] = s.default_max_ram_mb;
  j["java_path"] = s.java_path ? Json(*s.java_path) : Json(nullptr);
  j["gc"] = serialize_gc_kind(s.gc);
  j["dorvo_flags"] = s.dorvo_flags;
  j["fast_start"] = s.fast_start;
  return j;
}

JsonResult<AppSettings> deserialize_app_settings(const Json& v) {
  AppSettings s;
  RecordReader r(v, "AppSettings");
  r.required("default_min_ram_mb", s.default_min_ram_mb, as_u32())
      .required("default_max_ram_mb", s.default_max_ram_mb, as_u32())
      .optional("java_path", s.java_path, as_string())
      .defaulted<GcKind>("gc", s.gc, deserialize_gc_kind, GcKind::G1)
      .defaulted("dorvo_flags", s.dorvo_flags, as_bool(), false)
      .defaulted("fast_start", s.fast_start, as_bool(), false);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return s;
}

JsonResult<AppSettings> parse_app_settings(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  return deserialize_app_settings(*doc);
}

Task<Status> save_settings_file(const std::filesystem::path& root, const AppSettings& s) {
  co_return co_await write_file_atomic_async(root / "settings.json", to_pretty(serialize_app_settings(s)));
}

Task<AppSettings> copy_settings(Locked<AppSettings>& settings) {
  auto held = co_await settings.lock();
  AppSettings copy = *held;
  co_return copy;
}

Task<Status> commit_settings(const std::filesystem::path& root, AppSettings& current, AppSettings next) {
  auto saved = co_await save_settings_file(root, next);
  if (!saved) co_return saved;
  current = std::move(next);
  co_return Status{};
}

Task<Status> replace_settings(const std::filesystem::path& root, Locked<AppSettings>& settings, AppSettings next) {
  auto current = co_await settings.lock();
  co_return co_await commit_settings(root, *current, std::move(next));
}

}  // namespace quarn
