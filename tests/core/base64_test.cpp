// The strict Base64 reading that the skin commands use, with its refusal texts.

#include <gtest/gtest.h>

#include "core/base64.hpp"

namespace quarn {
namespace {

TEST(Base64, DecodesCanonicalText) {
  EXPECT_EQ(decode_base64_strict("").value(), "");
  EXPECT_EQ(decode_base64_strict("TQ==").value(), "M");
  EXPECT_EQ(decode_base64_strict("TWE=").value(), "Ma");
  EXPECT_EQ(decode_base64_strict("TWFu").value(), "Man");
  EXPECT_EQ(decode_base64_strict("eyJhIjoxfQ==").value(), R"({"a":1})");
  EXPECT_EQ(decode_base64_strict("+/+/").value(), "\xfb\xff\xbf");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(decode_base64_strict(encode_base64(all)).value(), all);
}

TEST(Base64, RefusalTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"data:image/png;base64,iVBORw0KGgo=", "Invalid symbol 58, offset 4."},
      {"TWFu\n", "Invalid symbol 10, offset 4."},
      {"TW Fu", "Invalid symbol 32, offset 2."},
      {"TWF-", "Invalid symbol 45, offset 3."},
      {"TWF_", "Invalid symbol 95, offset 3."},
      {"TQ==TWFu", "Invalid symbol 61, offset 2."},
      {"T===", "Invalid symbol 61, offset 1."},
      {"====", "Invalid symbol 61, offset 0."},
      {"TQ=a", "Invalid symbol 61, offset 2."},
      {"TWFuT", "Invalid input length: 5"},
      {"T", "Invalid input length: 1"},
      {"TWE", "Invalid padding"},
      {"TQ", "Invalid padding"},
      {"TWFuTQ", "Invalid padding"},
      {"TQ=", "Invalid padding"},
      {"TR==", "Invalid last symbol 82, offset 1."},
      {"TWF=", "Invalid last symbol 70, offset 2."},
  };
  for (const auto& c : cases) {
    auto r = decode_base64_strict(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace quarn
