#pragma once
// An inflater for raw deflate streams and their Deflate64 variant, which no packaged library
// decodes. Deflate64 differs from deflate in three places: a 64 KiB window, length code 285
// meaning 3 + a 16-bit extra value (not a fixed 258), and distance codes 30 and 31 (bases
// 32769 and 49153 with 14 extra bits). The reader uses zlib for plain deflate; the plain mode
// is here so the two can be checked against each other.

#include "archive/codecs.hpp"

namespace quarn::zip::detail {

std::unique_ptr<Decoder> make_inflater(bool deflate64);

}  // namespace quarn::zip::detail
