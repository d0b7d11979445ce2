#include <gtest/gtest.h>

#include "core/logging.hpp"

using namespace quarn;

TEST(LogFilter, AValidValueReplacesTheDefaultAndAnythingElseFallsBack) {
  EXPECT_EQ(effective_log_filter(nullptr), "info,quarn_launcher_lib=debug");
  for (const char* bad : {"", "loud", "info,", "=debug", "info,x=verbose", ","})
    EXPECT_EQ(effective_log_filter(bad), "info,quarn_launcher_lib=debug") << bad;
  for (const char* good : {"warn", "off", "err,quarn_launcher_lib=trace", "debug, curl=off", "error", "warning",
                           "INFO,quarn_launcher_lib=Trace", "critical"})
    EXPECT_EQ(effective_log_filter(good), good);
}
