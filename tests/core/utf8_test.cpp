#include <gtest/gtest.h>

#include "core/utf8.hpp"

using namespace quarn;

namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

std::string rep(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += R;
  return out;
}

// One replacement per maximal invalid sequence: the longest start that could still have begun a
// valid character.
TEST(LossyUtf8, OneReplacementPerMaximalInvalidSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAE", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xAE"},  // valid passes unchanged
      {"a\xFF"
       "b",
       "a" + rep(1) + "b"},
      {"cut \xE2\x82", "cut " + rep(1)},  // a cut-off character at the end
      {"\xF0\x9F\x98 x", rep(1) + " x"},  // cut off before other text
      {"\xE0\x80\xC0\xAF", rep(4)},       // overlong forms: every byte on its own
      {"\xED\xA0\x80", rep(3)},           // a surrogate
      {"\xF4\x90\x80\x80", rep(4)},       // past U+10FFFF
      {"\xC2", rep(1)},
      {"\x80\x80", rep(2)},                               // stray continuation bytes
      {"\xE2\x82\xE2\x82\xAC", rep(1) + "\xE2\x82\xAC"},  // a cut-off one before a whole one
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(lossy_utf8(in), want) << in;
}

}  // namespace

// The one validity test: well-formed UTF-8 only, as the archive names, mod listings and crash
// logs need it.
TEST(ValidUtf8, RefusesEveryIllFormedSequence) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"Grüße \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // ü, €, an emoji
      {"\xF4\x8F\xBF\xBF", true},                     // U+10FFFF
      {"\xC0\xAF", false},                            // overlong "/"
      {"\xE0\x80\xAF", false},                        // overlong, three bytes
      {"\xED\xA0\x80", false},                        // a surrogate
      {"\xF4\x90\x80\x80", false},                    // past U+10FFFF
      {"\xE2\x82", false},                            // cut off
      {"\x80", false},                                // a lone continuation byte
      {"a\xFF"
       "b",
       false},
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
}

// One rule of white space for every reader of outside text (legacy game arguments, loader
// manifests, adapter names, crash logs): Unicode White_Space, never only the ASCII blanks, and
// never the look-alikes outside the property (zero-width space, byte-order mark).
TEST(WhiteSpace, SplitAndTrimFollowUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", {}, ""},
      {" \t\r\n\v\f", {}, ""},
      {"--a  b\t--c\n", {"--a", "b", "--c"}, "--a  b\t--c"},
      {"\u00A0x\u00A0y\u00A0", {"x", "y"}, "x\u00A0y"},                            // no-break space
      {"a\u3000b\u2009c\u200Ad", {"a", "b", "c", "d"}, "a\u3000b\u2009c\u200Ad"},  // ideographic, thin, hair
      {"\u0085a\u2028", {"a"}, "a"},                                               // next line, line separator
      {"a\u1680b\u202Fc\u205Fd\u2029", {"a", "b", "c", "d"}, "a\u1680b\u202Fc\u205Fd"},
      {"a\u200Bb\uFEFF", {"a\u200Bb\uFEFF"}, "a\u200Bb\uFEFF"},  // zero-width space, BOM: no white space
      {" caf\u00E9 ", {"caf\u00E9"}, "caf\u00E9"},
      {"a \xC2", {"a", "\xC2"}, "a \xC2"},  // a cut character stays text
      {"\xA0 x", {"\xA0", "x"}, "\xA0 x"},  // a stray continuation byte too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_white_space(c.text), c.pieces) << c.text;
    EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
  }
}

TEST(AppendUtf8, EncodesEveryLength) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {U'\u00FC', "\xC3\xBC"},  // the two lengths of code page 437's upper half
      {U'\u2591', "\xE2\x96\x91"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, want] : cases) {
    std::string out = "x";
    append_utf8(out, cp);
    EXPECT_EQ(out, "x" + want);
    EXPECT_EQ(decode_utf8_at(out, 1).cp, cp);
    EXPECT_EQ(decode_utf8_at(out, 1).len, want.size());
  }
}
