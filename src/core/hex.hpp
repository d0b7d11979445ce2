#pragma once
// Bytes as lower-case hexadecimal digits, two per byte: digests, random tokens, ids.

#include <string>
#include <string_view>

namespace quarn {

std::string hex_lower(std::string_view bytes);
inline std::string hex_lower(const unsigned char* bytes, std::size_t size) {
  return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

}  // namespace quarn
