#pragma once
// Strict Base64 (RFC 4648 standard alphabet): "=" padding required, zero trailing bits, no
// white space. The refusal texts name the offending byte and its place, so that a player or a
// log reader can see what was wrong with the text.

#include <expected>
#include <string>
#include <string_view>

namespace quarn {

// The decoded bytes, or one of: "Invalid symbol {byte}, offset {offset}.", "Invalid input
// length: {symbols}", "Invalid last symbol {byte}, offset {offset}.", "Invalid padding".
std::expected<std::string, std::string> decode_base64_strict(std::string_view text);

std::string encode_base64(std::string_view bytes);

}  // namespace quarn
