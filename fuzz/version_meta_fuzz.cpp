// The version description reader on any bytes, and the Java requirement of a description that
// it accepts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "versions/meta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto meta = quarn::parse_version_meta(text);
  if (meta) (void)quarn::required_java(*meta);
  return 0;
}
