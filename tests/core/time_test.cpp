#include <gtest/gtest.h>

#include "core/time.hpp"

using namespace quarn;

TEST(Rfc3339, WritesTheFewestFractionDigitsAndReadsAnyOffset) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"2024-05-01T12:00:00Z", "2024-05-01T12:00:00Z"},
      {"2024-05-01T12:00:00.5Z", "2024-05-01T12:00:00.500Z"},
      {"2024-05-01T12:00:00.000001Z", "2024-05-01T12:00:00.000001Z"},
      {"2024-05-01T12:00:00.123456789Z", "2024-05-01T12:00:00.123456789Z"},
      {"2024-05-01T12:00:00.120000Z", "2024-05-01T12:00:00.120Z"},
      {"2024-05-01T12:00:00.000Z", "2024-05-01T12:00:00Z"},
      {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00Z"},
      {"2024-01-01T01:30:00-03:30", "2024-01-01T05:00:00Z"},
      {"2024-03-01T00:30:00+01:00", "2024-02-29T23:30:00Z"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(format_rfc3339(*t), c.out) << c.in;
  }
  for (const char* bad : {"2024-05-01", "2024-05-01T12:00:00", "2024-13-01T00:00:00Z", "2024-02-30T00:00:00Z",
                          "2024-05-01T12:00:00+2:00", "2024-05-01T12:00:00Zjunk", "not a time"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

TEST(Rfc3339, InstantsBeyondTheNanosecondRangeSaturateInsteadOfWrapping) {
  auto far = parse_rfc3339("9999-12-31T23:59:59Z");
  ASSERT_TRUE(far);
  EXPECT_EQ(*far, Instant{Instant::duration::max()});
  EXPECT_GT(*far, *parse_rfc3339("2200-01-01T00:00:00Z"));
  auto early = parse_rfc3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(early);
  EXPECT_EQ(*early, Instant{Instant::duration::min()});
  EXPECT_EQ(format_rfc3339(*parse_rfc3339("2262-04-11T23:47:16Z")), "2262-04-11T23:47:16Z");
}
