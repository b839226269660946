/*
 * Checks that DateTime keeps seconds since 1970 in two words plus a fraction, and converts and
 * orders them consistently.
 */
#include "Runtime/Core/Utilities/DateTime.h"

#include <gtest/gtest.h>

TEST(DateTime, SecondsSplitIntoHighAndLowWords)
{
    DateTime t = DateTime::FromSeconds(0x123456789ALL);
    // The value needs more than 32 bits: 0x12 is what lies above the low 32.
    EXPECT_EQ(0x12u, t.highSeconds);
    EXPECT_EQ(0x3456789Au, t.lowSeconds);
    EXPECT_EQ(0x123456789ALL, t.GetSeconds());
    EXPECT_FALSE(t.IsZero());
    EXPECT_TRUE(DateTime().IsZero());
}

TEST(DateTime, WindowsFileTimeConvertsToUnixSeconds)
{
    // 2001-09-09 01:46:40 UTC = 1000000000 s after 1970.
    uint64_t fileTime = (1000000000ULL + 11644473600ULL) * 10000000ULL + 1234567;
    // The extra 1234567 ticks of 100 ns are less than a second, so GetSeconds does not show them.
    EXPECT_EQ(1000000000LL, DateTime::FromWindowsFileTime(fileTime).GetSeconds());
    // Before 1970 there is no time.
    EXPECT_TRUE(DateTime::FromWindowsFileTime(10000000ULL).IsZero());
}

TEST(DateTime, OrderFollowsSecondsThenFraction)
{
    DateTime a = DateTime::FromUnixTime(100, 0);
    DateTime b = DateTime::FromUnixTime(100, 500000000);
    DateTime c = DateTime::FromSeconds(0x100000000LL);
    // A second has 65536 fraction units, so half a second gives 32768.
    EXPECT_EQ(32768u, b.fraction);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(c < a);
    EXPECT_NE(a, b);
}
