#include "core/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace quarn {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

std::unexpected<std::string> invalid_symbol(std::size_t offset, unsigned char byte) {
  return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", byte, offset));
}

}  // namespace

std::expected<std::string, std::string> decode_base64_strict(std::string_view text) {
  const std::size_t n = text.size();
  const std::size_t rem = n % 4;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };

  // A single stray symbol at the end (a line break, say) is named before anything else.
  if (rem == 1 && at(n - 1) != '=' && kTable[at(n - 1)] == kInvalid) return invalid_symbol(n - 1, at(n - 1));

  // Every group but the last is four plain symbols; the last group may carry padding.
  std::size_t body = n - rem;
  if (rem == 0 && body >= 4) body -= 4;
  std::string out;
  out.reserve(n / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      auto m = kTable[at(i + k)];
      if (m == kInvalid) return invalid_symbol(i + k, at(i + k));
      v = (v << 6) | m;
    }
    out += static_cast<char>(v >> 16);
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
  }

  std::array<std::uint8_t, 4> morsels{};
  std::size_t symbols = 0, pads = 0, first_pad = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = body; i < n; ++i) {
    unsigned char b = at(i);
    if (b == '=') {
      if (i - body < 2) return invalid_symbol(i, b);
      if (pads == 0) first_pad = i;
      ++pads;
      continue;
    }
    if (pads > 0) return invalid_symbol(first_pad, '=');
    auto m = kTable[b];
    if (m == kInvalid) return invalid_symbol(i, b);
    last_symbol = b;
    morsels[symbols++] = m;
  }
  if (n > 0 && symbols < 2) return std::unexpected(fmt::format("Invalid input length: {}", body + symbols));
  if ((pads + symbols) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  std::size_t bytes = symbols * 6 / 8;
  std::uint32_t v = (std::uint32_t(morsels[0]) << 26) | (std::uint32_t(morsels[1]) << 20) |
                    (std::uint32_t(morsels[2]) << 14) | (std::uint32_t(morsels[3]) << 8);
  // Bits beyond the encoded bytes must be zero, or the text is not the canonical form.
  std::uint32_t unused = bytes == 0 ? ~0u : (~0u >> (bytes * 8));
  if (v & unused)
    return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.", last_symbol, body + symbols - 1));
  for (std::size_t k = 0; k < bytes; ++k) out += static_cast<char>((v >> (24 - 8 * k)) & 0xff);
  return out;
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (auto left = bytes.size() - i; left > 0) {
    std::uint32_t v = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace quarn
