#pragma once
// Text from outside (server answers, program output) made safe to show and to put into JSON, the
// one test of UTF-8 validity, and the character-level helpers for UTF-8 text: one character is
// one Unicode scalar value.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD: one replacement per maximal
// invalid sequence, the longest start that could still have begun a valid character (so a
// cut-off character is one replacement, not one per byte). Valid text passes unchanged.
std::string lossy_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The character starting at byte `pos` of the text and the number of bytes it takes. A byte that
// does not start a well-formed sequence is a character of its own (U+FFFD, one byte), so that
// malformed text is still cut at sound places and never read past its end.
struct Utf8Char {
  char32_t cp;
  std::size_t len;
};
Utf8Char decode_utf8_at(std::string_view text, std::size_t pos);

// Whether the byte continues a multi-byte sequence (10xxxxxx) rather than starting a character.
inline bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

// Unicode White_Space: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t cp);
// The text without white space at either end.
std::string_view trim(std::string_view text);
// The pieces between runs of white space; white space at either end gives no empty piece.
std::vector<std::string> split_white_space(std::string_view text);

}  // namespace quarn
