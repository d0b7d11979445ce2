#pragma once
// Bytes as lower-case hexadecimal digits, two per byte: digests, random tokens, ids.

#include <string>
#include <string_view>

namespace quarn {

std::string hex_lower(std::string_view bytes);
inline std::string hex_lower(const unsigned char* bytes, std::size_t size) {
  return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// Whether every character is one of 0-9 a-f (an empty text is).
bool is_lower_hex(std::string_view text);

}  // namespace quarn
