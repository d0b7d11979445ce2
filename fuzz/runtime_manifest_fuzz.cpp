// The Java runtime documents on any bytes: the runtime index lookup and the manifest reader
// with its path checks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "java/runtime_manifest.hpp"
#include "versions/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = quarn::versions_detail::parse_published_json(text);
  if (!doc) return 0;
  const auto& value = doc->value;
  for (auto platform : {"linux", "windows-x64"})
    for (auto component : {"java-runtime-delta", "jre-legacy"})
      (void)quarn::find_runtime_manifest(value, platform, component);
  auto entries = quarn::read_runtime_manifest(value);
  if (entries) {
    for (const auto& e : *entries) {
      // Every accepted key stays below the runtime folder.
      if (e.relative.is_absolute() || e.relative.has_root_name()) std::abort();
      for (const auto& part : e.relative)
        if (part == "..") std::abort();
    }
  }
  return 0;
}
