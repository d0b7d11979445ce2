#pragma once
// Character-level helpers for the crash analysis. A character is one Unicode scalar value of
// UTF-8 text; every limit of the analysis counts characters, never bytes. A byte that does not
// start a well-formed sequence counts as one character of its own, so malformed input is
// still cut at sound places and never read past its end.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::crash {

// Mod-id characters are A-Z, a-z, 0-9, "-" and "_"; a mod id is one or more of them.
bool is_mod_id_char(char c);
bool is_mod_id(std::string_view s);

// The first piece between white space (core/utf8.hpp's rule); none in a text of white space.
std::optional<std::string_view> first_word(std::string_view text);
// A version as a loader reports it present: the first word without trailing "." and "!".
std::optional<std::string> present_version(std::string_view text);

bool contains(std::string_view text, std::string_view needle);

// The last / first `count` characters of the text (the whole text when it is shorter).
std::string_view last_chars(std::string_view text, std::size_t count);
std::string_view first_chars(std::string_view text, std::size_t count);

// Cut after every line feed; each piece loses its line feed and then one carriage return
// before it. An empty text has no lines; no empty last line after a final line feed.
std::vector<std::string_view> lines_of(std::string_view text);

// How a log file is written. The game writes UTF-8 on Java 18 and later; older Javas write the
// system's code page (Windows-1252 on a German Windows), and a log passed through some Windows
// tools comes back as UTF-16 with a byte-order mark.
enum class TextEncoding { utf8, utf16le, utf16be, windows1252 };

struct ByteOrderMark {
  TextEncoding encoding = TextEncoding::utf8;
  std::size_t size = 0;  // bytes the mark takes at the file's start (0 without one)
};

// The mark at the start of a file's first bytes; UTF-8 without one.
ByteOrderMark byte_order_mark(std::string_view first_bytes);

// Whether bytes without a byte-order mark are UTF-8: every sequence well-formed, except that
// pieces cut from a file may begin inside a character (`cut_start`) or end inside one
// (`cut_end`). Bytes that are not are taken for Windows-1252, the code page that older Javas
// write on a western Windows: any byte sequence reads in it.
bool reads_as_utf8(std::string_view bytes, bool cut_start, bool cut_end);

// The bytes (without a byte-order mark) as UTF-8 text. In UTF-8 and UTF-16 whatever does not
// decode becomes U+FFFD (a cut character costs one replacement, never the whole text); in
// Windows-1252 every byte is a character (its five unassigned bytes read as the C1 controls of
// the same number).
std::string decode_text(std::string_view bytes, TextEncoding encoding);

// A whole log file's bytes as UTF-8 text: its byte-order mark read and dropped; without one,
// UTF-8 when the bytes read as UTF-8, else Windows-1252.
std::string decode_log_text(std::string_view bytes);

}  // namespace quarn::crash
