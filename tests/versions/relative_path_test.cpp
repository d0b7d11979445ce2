#include <gtest/gtest.h>

#include "versions/install/relative_path.hpp"

using namespace quarn;

TEST(RelativePath, LinkTargetsAreResolvedFromTheLinksFolder) {
  EXPECT_TRUE(link_target_stays_inside("legal/java.base/LICENSE", "../../LICENSE"));
  EXPECT_TRUE(link_target_stays_inside("lib/libjli.so", "server/libjvm.so"));
  EXPECT_TRUE(link_target_stays_inside("bin/java2", "java"));
  EXPECT_FALSE(link_target_stays_inside("legal/LICENSE", "../../LICENSE"));
  EXPECT_FALSE(link_target_stays_inside("lib/x", "/usr/lib/x"));
  EXPECT_FALSE(link_target_stays_inside("x", ".."));
  EXPECT_FALSE(link_target_stays_inside("lib/x", ".."));  // the runtime folder itself
  EXPECT_FALSE(link_target_stays_inside("lib/x", "C:/x"));
  EXPECT_FALSE(link_target_stays_inside("lib/x", ""));
  // A ".." after a name would be taken after the system follows that name, which may itself be
  // a link; only leading ".." parts are judged from the link's own folder.
  EXPECT_FALSE(link_target_stays_inside("a/q", "b/p/../../x"));
  EXPECT_FALSE(link_target_stays_inside("a/b/c", "../d/../e"));
  EXPECT_TRUE(link_target_stays_inside("a/b/c", "../d/./e"));
}
