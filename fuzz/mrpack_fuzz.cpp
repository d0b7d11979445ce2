// The modpack reader on any bytes, as the import reads a pack: read_mrpack on the opened archive,
// then every override it lists streamed out with read_override. The first byte picks the form:
// even, the rest is the archive itself; odd, the rest is the manifest, packed into a well-formed
// archive with a few overrides, so that the strict manifest reader is reached past the archive's
// checksums.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "archive/mrpack.hpp"
#include "support/zip_writer.hpp"

namespace {

// What the import would get: the manifest, or nothing when the pack or one override fails.
std::optional<quarn::Mrpack> import_reads(std::string_view bytes, const quarn::ArchiveLimits& limits) {
  auto archive = quarn::zip::Archive::open_memory(bytes, limits.zip);
  if (!archive) return std::nullopt;
  auto pack = quarn::read_mrpack(*archive, limits);
  if (!pack) return std::nullopt;
  for (const auto& file : pack->overrides) {
    std::uint64_t seen = 0;
    auto read = quarn::read_override(*archive, file, [&](std::span<const std::byte> piece) -> quarn::Status {
      seen += piece.size();
      return {};
    });
    // A read that ends well brought exactly the declared size.
    if (read && seen != file.size) std::abort();
    if (!read) return std::nullopt;
  }
  return std::move(*pack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  quarn::ArchiveLimits limits;
  limits.zip.max_entry_bytes = 16u << 20;
  limits.zip.max_entries = 1000;
  limits.zip.max_manifest_bytes = 1u << 20;
  limits.max_overrides_bytes = 32u << 20;
  if ((data[0] & 1) == 0) {
    (void)import_reads(rest, limits);
    return 0;
  }
  if (rest.size() > limits.zip.max_manifest_bytes) return 0;  // refused inside the archive, unread
  auto direct = quarn::parse_modpack_index(rest);
  std::string archive = quarn::test::ZipWriter()
                            .add("overrides/", "")
                            .add("overrides/config/a.txt", "a", 8)
                            .add("modrinth.index.json", std::string(rest), data[0] & 2 ? 8 : 0)
                            .add("client-overrides/b.txt", "b")
                            .finish();
  auto packed = import_reads(archive, limits);
  // The manifest reads the same alone and inside its archive.
  if (direct.has_value() != packed.has_value()) std::abort();
  if (packed && (packed->overrides.size() != 2 || packed->index.name != direct->name)) std::abort();
  return 0;
}
