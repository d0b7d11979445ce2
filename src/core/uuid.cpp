#include "core/uuid.hpp"

#include <array>
#include <stdexcept>

#include <openssl/rand.h>

#include "core/hex.hpp"

namespace quarn {

namespace {
void fill_random(unsigned char* buf, std::size_t n) {
  // Without random bytes no id can be unique; this is not recoverable.
  if (RAND_bytes(buf, static_cast<int>(n)) != 1) throw std::runtime_error("system random source failed");
}
}  // namespace

std::string new_uuid_v4() {
  std::array<unsigned char, 16> b{};
  fill_random(b.data(), b.size());
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  auto hex = hex_lower(b.data(), b.size());
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
         hex.substr(20);
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  fill_random(reinterpret_cast<unsigned char*>(raw.data()), bytes);
  return hex_lower(raw);
}

}  // namespace quarn
