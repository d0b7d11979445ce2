#pragma once
// Text from outside (server answers, program output) made safe to show and to put into JSON, and
// the one test of UTF-8 validity.

#include <string>
#include <string_view>

namespace quarn {

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD: one replacement per maximal
// invalid sequence, the longest start that could still have begun a valid character (so a
// cut-off character is one replacement, not one per byte). Valid text passes unchanged.
std::string lossy_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace quarn
