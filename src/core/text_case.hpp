#pragma once
// Unicode text helpers over ICU: the full, language-independent lower-case mapping (one
// character may become several, a final sigma becomes ς), and a UTF-8 validity test.

#include <string>
#include <string_view>

namespace quarn {

// The full default lower-case form of UTF-8 text. Text that is not valid UTF-8 is returned
// unchanged.
std::string unicode_lower(std::string_view utf8);
// The full default upper-case form (ß becomes SS), with the same rules.
std::string unicode_upper(std::string_view utf8);

bool is_valid_utf8(std::string_view bytes);

}  // namespace quarn
