// read_mrpack on any bytes. The first byte picks the form: even, the rest is the archive itself;
// odd, the rest is the manifest, packed into a well-formed archive with a few overrides, so that
// the strict manifest reader is reached past the archive's checksums.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/mrpack.hpp"
#include "support/zip_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  quarn::ArchiveLimits limits;
  limits.zip.max_entry_bytes = 16u << 20;
  limits.zip.max_entries = 1000;
  limits.max_overrides_bytes = 32u << 20;
  if ((data[0] & 1) == 0) {
    (void)quarn::read_mrpack(rest, limits);
    return 0;
  }
  auto direct = quarn::parse_modpack_index(rest);
  std::string archive = quarn::test::ZipWriter()
                            .add("overrides/", "")
                            .add("overrides/config/a.txt", "a", 8)
                            .add("modrinth.index.json", std::string(rest), data[0] & 2 ? 8 : 0)
                            .add("overrides/b.txt", "b")
                            .finish();
  auto packed = quarn::read_mrpack(archive, limits);
  // The manifest reads the same alone and inside its archive.
  if (direct.has_value() != packed.has_value()) std::abort();
  if (packed && (packed->overrides.size() != 2 || packed->index.name != direct->name)) std::abort();
  return 0;
}
