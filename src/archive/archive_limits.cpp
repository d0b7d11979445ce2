#include "archive/archive_limits.hpp"

#include <fmt/format.h>

namespace quarn {

namespace {
// A byte count or entry count; its refusal names the key.
Converter<std::uint64_t> count(const char* key) {
  return [key](const Json& v) -> JsonResult<std::uint64_t> {
    auto r = json_u64(v);
    if (!r) return std::unexpected(fmt::format("archive_limits.{}: {}", key, r.error()));
    return r;
  };
}
}  // namespace

std::expected<ArchiveLimits, std::string> read_archive_limits(const Json& config) {
  ArchiveLimits out;
  if (!config.is_object()) return out;
  auto it = config.find("archive_limits");
  if (it == config.end() || it->is_null()) return out;
  if (!it->is_object()) return std::unexpected(std::string("archive_limits must be an object"));
  RecordReader r(*it, "ArchiveLimits");
  r.defaulted("max_archive_bytes", out.zip.max_archive_bytes, count("max_archive_bytes"), out.zip.max_archive_bytes)
      .defaulted("max_entry_bytes", out.zip.max_entry_bytes, count("max_entry_bytes"), out.zip.max_entry_bytes)
      .defaulted("max_overrides_bytes", out.max_overrides_bytes, count("max_overrides_bytes"), out.max_overrides_bytes)
      .defaulted("max_entries", out.zip.max_entries, count("max_entries"), out.zip.max_entries)
      .defaulted("max_manifest_bytes", out.zip.max_manifest_bytes, count("max_manifest_bytes"),
                 out.zip.max_manifest_bytes);
  if (auto done = r.finish(); !done) return std::unexpected(done.error());
  return out;
}

}  // namespace quarn
