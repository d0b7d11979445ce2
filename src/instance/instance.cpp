#include "instance/instance.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/utf8.hpp"
#include "core/uuid.hpp"

namespace quarn {

namespace {
constexpr std::array<std::string_view, 5> kLoaderNames = {"vanilla", "fabric", "forge", "quilt", "neoforge"};

Json optional_text(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

JsonResult<ModpackRef> modpack_from_json(const Json& v) {
  ModpackRef m;
  RecordReader r(v, "ModpackRef");
  r.required("project_id", m.project_id, as_string())
      .required("version_id", m.version_id, as_string())
      .required("version_number", m.version_number, as_string())
      .required("name", m.name, as_string())
      .optional("icon_url", m.icon_url, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

Json modpack_to_json(const ModpackRef& m) {
  Json j = Json::object();
  j["project_id"] = m.project_id;
  j["version_id"] = m.version_id;
  j["version_number"] = m.version_number;
  j["name"] = m.name;
  j["icon_url"] = optional_text(m.icon_url);
  return j;
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Strips trailing characters with the Unicode White_Space property from UTF-8 text.
std::string_view trim_end_unicode(std::string_view s) {
  while (!s.empty()) {
    // Find the start of the last code point.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    auto cp_bytes = s.substr(start);
    char32_t cp = 0;
    auto b0 = static_cast<unsigned char>(cp_bytes[0]);
    if (b0 < 0x80)
      cp = b0;
    else if ((b0 & 0xE0) == 0xC0 && cp_bytes.size() == 2)
      cp = ((b0 & 0x1F) << 6) | (cp_bytes[1] & 0x3F);
    else if ((b0 & 0xF0) == 0xE0 && cp_bytes.size() == 3)
      cp = ((b0 & 0x0F) << 12) | ((cp_bytes[1] & 0x3F) << 6) | (cp_bytes[2] & 0x3F);
    else
      break;
    if (!is_unicode_space(cp)) break;
    s = s.substr(0, start);
  }
  return s;
}

}  // namespace

std::string_view loader_name(Loader l) { return kLoaderNames[static_cast<std::size_t>(l)]; }

JsonResult<Loader> read_loader(const Json& v) {
  auto i = json_variant(v, kLoaderNames);
  if (!i) return std::unexpected(i.error());
  return static_cast<Loader>(*i);
}

Instance& InstanceStore::create(std::string name, std::string version_id, std::uint32_t min_ram_mb,
                                std::uint32_t max_ram_mb) {
  Instance i;
  i.id = new_uuid_v4();
  i.name = std::move(name);
  i.version_id = std::move(version_id);
  i.min_ram_mb = min_ram_mb;
  i.max_ram_mb = max_ram_mb;
  i.created_at = now_utc();
  instances.push_back(std::move(i));
  return instances.back();
}

namespace {
// Unicode's Default_Ignorable_Code_Point: characters that show nothing where a font has no glyph
// for them (zero-width spaces and joiners, direction marks, the byte-order mark, variation
// selectors, Hangul fillers, tags).
bool is_default_ignorable(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[]{
      {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},  {0x180B, 0x180F},
      {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},  {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
  return std::any_of(std::begin(kRanges), std::end(kRanges), [c](Range r) { return c >= r.first && c <= r.last; });
}
}  // namespace

Status check_instance_name(std::string_view name) {
  // Invisible characters count as blank too: a name of zero-width spaces shows as nothing.
  bool shows_something = false;
  for (std::size_t pos = 0; pos < name.size() && !shows_something;) {
    auto c = decode_utf8_at(name, pos);
    shows_something = !is_white_space(c.cp) && !is_default_ignorable(c.cp);
    pos += c.len;
  }
  if (!shows_something) return fail(AppError::other(Cause::NameEmpty, "instance name is empty or blank"));
  return {};
}

void InstanceStore::remove(std::string_view id) {
  std::erase_if(instances, [&](const Instance& i) { return i.id == id; });
}

std::string duplicate_name(const InstanceStore& store, std::string_view source_name) {
  std::string_view t = trim_end_unicode(source_name);
  std::string_view base = t;
  // " (" digits ")" at the very end: only one such ending is removed.
  if (t.size() >= 4 && t.back() == ')') {
    std::size_t i = t.size() - 1;
    std::size_t digits_end = i;
    while (i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9') --i;
    if (i < digits_end && i >= 2 && t[i - 1] == '(' && t[i - 2] == ' ') base = t.substr(0, i - 2);
  }
  for (std::uint32_t n = 1;; ++n) {
    std::string candidate = std::string(base) + " (" + std::to_string(n) + ")";
    bool taken = false;
    for (const auto& other : store.instances)
      if (other.name == candidate) {
        taken = true;
        break;
      }
    if (!taken) return candidate;
  }
}

std::optional<Instance> InstanceStore::duplicate(std::string_view id) {
  Instance* src = find_instance(*this, id);
  if (!src) return std::nullopt;
  Instance copy = *src;
  copy.id = new_uuid_v4();
  copy.name = duplicate_name(*this, src->name);
  copy.created_at = now_utc();
  copy.last_played.reset();
  instances.push_back(copy);
  return copy;
}

Instance* find_instance(InstanceStore& store, std::string_view id) {
  for (auto& i : store.instances)
    if (i.id == id) return &i;
  return nullptr;
}

bool is_instance_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return id[14] == '4' && (id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b');
}

JsonResult<std::string> read_instance_id(const Json& v) {
  auto text = as_string()(v);
  if (!text) return text;
  if (!is_instance_id(*text)) return std::unexpected(fmt::format("`{}` is not an instance id", *text));
  return text;
}

Json instance_to_json(const Instance& i) {
  Json j = Json::object();
  j["id"] = i.id;
  j["name"] = i.name;
  j["version_id"] = i.version_id;
  j["loader"] = loader_name(i.loader);
  j["min_ram_mb"] = i.min_ram_mb;
  j["max_ram_mb"] = i.max_ram_mb;
  j["created_at"] = format_rfc3339(i.created_at);
  j["last_played"] = i.last_played ? Json(format_rfc3339(*i.last_played)) : Json(nullptr);
  j["modpack"] = i.modpack ? modpack_to_json(*i.modpack) : Json(nullptr);
  j["pvp_boost_enabled"] = i.pvp_boost_enabled;
  j["pvp_settings_enabled"] = i.pvp_settings_enabled;
  return j;
}

JsonResult<Instance> instance_from_json(const Json& v) {
  Instance i;
  RecordReader r(v, "Instance");
  r.required("id", i.id, as_string())
      .required("name", i.name, as_string())
      .required("version_id", i.version_id, as_string())
      .required<Loader>("loader", i.loader, read_loader)
      .required("min_ram_mb", i.min_ram_mb, as_u32())
      .required("max_ram_mb", i.max_ram_mb, as_u32())
      .required<Instant>("created_at", i.created_at, json_instant)
      .optional<Instant>("last_played", i.last_played, json_instant)
      .optional<ModpackRef>("modpack", i.modpack, modpack_from_json)
      .defaulted("pvp_boost_enabled", i.pvp_boost_enabled, as_bool(), false)
      .defaulted("pvp_settings_enabled", i.pvp_settings_enabled, as_bool(), false);
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return i;
}

Json instance_store_to_json(const InstanceStore& s) {
  Json list = Json::array();
  for (const auto& i : s.instances) list.push_back(instance_to_json(i));
  Json j = Json::object();
  j["instances"] = std::move(list);
  return j;
}

JsonResult<InstanceStore> parse_instance_store(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  InstanceStore s;
  RecordReader r(*doc, "InstanceStore");
  r.required<std::vector<Instance>>("instances", s.instances, json_list<Instance>(instance_from_json));
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return s;
}

Task<Status> save_instances(const std::filesystem::path& root, const InstanceStore& store) {
  co_return co_await write_file_atomic_async(root / "instances.json", to_pretty(instance_store_to_json(store)));
}

Task<Status> commit_instances(const std::filesystem::path& root, InstanceStore& store, InstanceStore next) {
  auto saved = co_await save_instances(root, next);
  if (!saved) co_return saved;
  store = std::move(next);
  co_return Status{};
}

}  // namespace quarn
