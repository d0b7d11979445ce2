#include <regex>

#include <gtest/gtest.h>

#include "core/download_hash.hpp"
#include "core/hex.hpp"
#include "core/uuid.hpp"

using namespace quarn;

namespace {

TEST(Hex, LowerCaseTwoDigitsPerByteEverywhere) {
  EXPECT_EQ(hex_lower(std::string("\x00\x0f\xf0\xff"
                                  "ab",
                                  6)),
            "000ff0ff6162");
  EXPECT_EQ(hex_lower(""), "");
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_TRUE(std::regex_match(random_hex(16), std::regex("[0-9a-f]{32}")));
  EXPECT_TRUE(std::regex_match(new_uuid_v4(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
}

}  // namespace
