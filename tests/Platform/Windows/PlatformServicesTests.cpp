// The shell's clock, error texts and text conversion.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/PlatformTime.h"
#include "Platform/Windows/WinErrors.h"

namespace
{
int64_t s_Counter = 0;
uint32_t s_Milliseconds = 0;
bool s_HasCounter = true;

bool FakeFrequency(int64_t* frequency)
{
    *frequency = 1000;
    return s_HasCounter;
}

bool FakeCounter(int64_t* counter)
{
    *counter = s_Counter;
    return true;
}

uint32_t FakeMilliseconds()
{
    return s_Milliseconds;
}

uint32_t FakeTicks()
{
    return 777;
}

TEST(PlatformTime, StartsAtTheFirstQueryFromTheCounterOrTheMillisecondTimer)
{
    const PlatformClockSources sources{&FakeFrequency, &FakeCounter, &FakeMilliseconds, &FakeTicks};
    s_Counter = 5000;
    SetPlatformClockSources(&sources);
    EXPECT_EQ(GetTimeSinceStartup(), 0.0);
    EXPECT_EQ(GetStartupTickCount(), 777u);
    s_Counter = 6500;
    EXPECT_DOUBLE_EQ(GetTimeSinceStartup(), 1.5);

    // Without a counter: milliseconds, wrapping with the 32-bit timer.
    s_HasCounter = false;
    s_Milliseconds = 0xFFFFFF00u;
    SetPlatformClockSources(&sources);
    EXPECT_EQ(GetTimeSinceStartup(), 0.0);
    s_Milliseconds += 1;
    EXPECT_DOUBLE_EQ(GetTimeSinceStartup(), 0.001);
    s_Milliseconds = 0x10;
    EXPECT_LT(GetTimeSinceStartup(), 0.0) << "the timer wrapped";

    SetPlatformClockSources(nullptr);
    const double first = GetTimeSinceStartup();
    EXPECT_LE(first, GetTimeSinceStartup());
}

TEST(WinErrors, SystemTextsTheirFallbackAndTheFormattedError)
{
    EXPECT_STREQ(WinErrorToString(0).c_str(), "The operation completed successfully.\r\n");
    EXPECT_STREQ(WinErrorToString(4242).c_str(), "Unknown error [4242]");
    EXPECT_STREQ(WinErrorToString(-3).c_str(), "Unknown error [-3]");
    EXPECT_STREQ(FormatWindowsError(5).c_str(), "Operation has failed with error 0x5: Access is denied.\r\n");
    EXPECT_STREQ(FormatWindowsError(1413).c_str(), "Operation has failed with error 0x585: Invalid index.\r\n");
    const win32::FormatInsert inserts[] = {win32::FormatInsert(u"Windows 10"),
                                           win32::FormatInsert(u""),
                                           win32::FormatInsert(10u),
                                           win32::FormatInsert(0u),
                                           win32::FormatInsert(0u),
                                           win32::FormatInsert(u" 64bit")};
    EXPECT_EQ(FormatMessageString(u"%1!s! %2!s! (%3!u!.%4!u!.%5!u!)%6!s!", inserts, 6), u"Windows 10  (10.0.0) 64bit");
    EXPECT_EQ(FormatMessageString(u"%7", inserts, 6), u"");
}

TEST(WinErrors, WideConversionRefusesBadTextAndSmallBuffers)
{
    char16_t out[8];
    EXPECT_EQ(UTF8ToWide("a/\xc3\xa9\xe2\x82\xac", out, 8), 5u);
    EXPECT_EQ(std::u16string(out), u"a/\u00e9\u20ac");
    EXPECT_STREQ(WideToUTF8(out).c_str(), "a/\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(UTF8ToWide("\xf0\x9f\x98\x80", out, 8), 2u) << "beyond the plane: one replacement";
    EXPECT_EQ(out[0], 0xFFFD);
    struct Case
    {
        const char* text;
        size_t capacity;
    };
    // Too small by one, a stray continuation byte, an overlong form, a
    // surrogate, a cut sequence.
    for (Case c :
         {Case{"abcd", 4}, Case{"a\x80", 8}, Case{"\xc0\xaf", 8}, Case{"\xed\xa0\x80", 8}, Case{"\xe2\x82", 8}})
    {
        out[0] = u'x';
        EXPECT_EQ(UTF8ToWide(c.text, out, c.capacity), 0u) << c.text;
        EXPECT_EQ(out[0], 0) << c.text;
    }
    char16_t* end = UTF8ToWidePath("C:/Games/My Game", out, 8);
    EXPECT_EQ(end, out) << "too small";
    char16_t path[32];
    end = UTF8ToWidePath("C:/Games/x", path, 32);
    EXPECT_EQ(std::u16string(path), u"C:\\Games\\x");
    EXPECT_EQ(end, path + 10);
    EXPECT_EQ(*end, 0);
}

TEST(WinErrors, WideToUTF8TakesLengthsAndTurnsPathSeparators)
{
    EXPECT_STREQ(WideToUTF8(u"abc\u00e9def", 4).c_str(), "abc\xc3\xa9");
    EXPECT_STREQ(WideToUTF8(u"abc", 0).c_str(), "");
    EXPECT_STREQ(WideToUTF8(nullptr, 3).c_str(), "");
    EXPECT_STREQ(WideToUTF8(nullptr).c_str(), "");
    EXPECT_STREQ(ConvertWidePathToUTF8(u"C:\\Users\\\u00e9\\cache").c_str(), "C:/Users/\xc3\xa9/cache");
    EXPECT_STREQ(ConvertWidePathToUTF8(nullptr).c_str(), "");
}
} // namespace
