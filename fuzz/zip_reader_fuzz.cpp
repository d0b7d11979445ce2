// The ZIP reader on any bytes: the directory is read, every entry is read whole and (for the
// first few) as a stream, and the two must agree; a name must find an entry of that name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/zip_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::zip::Limits limits;
  limits.max_entry_bytes = 16u << 20;  // the fuzzer's memory limit is far below the real one
  limits.max_entries = 1000;
  auto archive = quarn::zip::Archive::open_memory(
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), limits);
  if (!archive) return 0;
  for (std::size_t i = 0; i < archive->size() && i < 64; ++i) {
    const auto& entry = archive->entry(i);
    auto found = archive->find(entry.name);
    if (!found || *found < i || archive->entry(*found).name != entry.name) std::abort();
    auto whole = archive->read(i);
    if (whole && whole->size() != entry.uncompressed_size) std::abort();
    if (i >= 4) continue;
    auto stream = archive->open(i);
    if (!stream) continue;
    std::string streamed;
    std::vector<std::byte> buf(777);
    bool ok = true;
    while (true) {
      auto n = stream->read(buf);
      if (!n) {
        ok = false;
        break;
      }
      if (*n == 0) break;
      streamed.append(reinterpret_cast<const char*>(buf.data()), *n);
    }
    if (ok != whole.has_value() || (ok && streamed != *whole)) std::abort();
  }
  return 0;
}
