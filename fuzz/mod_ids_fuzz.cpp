// declared_mod_ids on any bytes. The first byte picks the form: even, the rest is the jar itself;
// odd, the rest is a mods.toml, packed into a jar beside a fabric.mod.json, so that the TOML
// scanner is reached through the archive and must find there what it finds in the text alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mods/mod_ids.hpp"
#include "support/zip_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  quarn::zip::Limits limits;
  limits.max_entry_bytes = 16u << 20;
  limits.max_entries = 1000;
  if ((data[0] & 1) == 0) {
    if (auto jar = quarn::zip::Archive::open_memory(rest, limits)) (void)quarn::declared_mod_ids(*jar);
    return 0;
  }
  auto direct = quarn::mods_toml_ids(rest);
  std::string bytes = quarn::test::ZipWriter()
                          .add("fabric.mod.json", R"({"schemaVersion":1,"id":"fuzzed","version":"1"})")
                          .add("META-INF/mods.toml", std::string(rest), data[0] & 2 ? 8 : 0)
                          .finish();
  auto jar = quarn::zip::Archive::open_memory(bytes, limits);
  if (!jar) std::abort();
  std::vector<std::string> want = {"fuzzed"};
  for (const auto& id : direct)
    if (id != "fuzzed") want.push_back(id);
  if (rest.size() <= quarn::kModMetadataMaxBytes && quarn::declared_mod_ids(*jar) != want) std::abort();
  return 0;
}
