/*
 * Fixes the tick counter and the wall clock to known sources, checks what callers then read, and
 * passes nullptr at the end of each test to bring the real source back.
 */
#include <time.h>

#include <gtest/gtest.h>

#include "tests/platform/PlatformTestSupport.h"
#include "platform/Clock.h"

using namespace platform;

namespace {

TEST(Clock, TickCountIsMonotonicMillisecondsAndReplaceable) {
  uint32_t first = GetTickCount();
  struct timespec pause {0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  uint32_t elapsed = GetTickCount() - first;  // unsigned difference survives the wrap
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 5000u);

  SetTickSource([] { return 0xFFFFFFF0u; });
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  SetTickSource(nullptr);
  EXPECT_NE(GetTickCount(), 0xFFFFFFF0u);
}

TEST(Clock, TimeIsReplaceableAndLocalTimeUsesTheZone) {
  SetTimeSource([] { return time_t{1700000000}; });  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(Now(), 1700000000);
  std::tm local{};
  {
    platform_test::ScopedEnv zone("TZ", "CST-8");  // a POSIX zone: no time-zone data needed
    tzset();
    local = LocalTime(Now());
  }
  // Runs after the scope has closed, because the C library keeps the zone it last loaded until
  // tzset reads TZ again.
  tzset();
  // POSIX offsets count westward, so CST-8 is eight hours ahead: 22:13 on the 14th becomes 06:13
  // on the 15th.
  EXPECT_EQ(local.tm_year + 1900, 2023);
  EXPECT_EQ(local.tm_mon + 1, 11);
  EXPECT_EQ(local.tm_mday, 15);
  EXPECT_EQ(local.tm_hour, 6);
  EXPECT_EQ(local.tm_min, 13);
  SetTimeSource(nullptr);
  EXPECT_GT(Now(), 1700000000);
}

}  // namespace
