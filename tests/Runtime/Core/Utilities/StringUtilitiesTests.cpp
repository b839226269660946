/*
 * Checks the text helpers for comparing, parsing, formatting, trimming, splitting and replacing.
 * Most groups run a table of inputs and expected results, and the message of a failed row names
 * its input. No state passes between tests. Several cases also check the memory label of a result,
 * which must follow the source text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
TEST(StringUtilities, PrefixAndSuffix)
{
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_TRUE(BeginsWith("abc", "ab"));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("ABc", "ab"));
    // The second bytes, 0x89 and 0xA9, differ by 0x20 just as ASCII cases do, yet they must stay
    // different.
    EXPECT_FALSE(BeginsWithCaseInsensitive("\xC3\x89", "\xC3\xA9")); // only ASCII folds
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    // A suffix longer than the text is refused.
    EXPECT_FALSE(EndsWith("xt", 2, ".txt", 4));
    EXPECT_TRUE(EndsWithCaseInsensitive("FILE.TXT", 8, ".txt", 4));
    EXPECT_TRUE(EndsWith(CoreString("a.cfg"), "cfg"));
}

TEST(StringUtilities, Comparisons)
{
    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    EXPECT_LT(StrCmp("abc", "abd"), 0);
    // As a signed char 0xC3 would be -61 and sort before 'a'.
    EXPECT_GT(StrCmp("\xC3", "a"), 0); // unsigned bytes
    EXPECT_EQ(StrICmp("HeLLo", "hello"), 0);
    // Folding decides the order here: a raw comparison would put 'B' (0x42) before 'a' (0x61).
    EXPECT_LT(StrICmp("a", "B"), 0);
    EXPECT_GT(StrICmp("abc", "ab"), 0);
    // These two differ only in the bit 0x20 that separates letter cases, so folding by that bit
    // alone would make them equal.
    EXPECT_NE(StrICmp("[", "{"), 0); // no folding outside letters
    EXPECT_EQ(StrNICmp("ABCx", "abcy", 3), 0);
    EXPECT_NE(StrNICmp("ABCx", "abcy", 4), 0);
    // The comparison ends at the terminator although the limit is 10.
    EXPECT_EQ(StrNICmp("ab", "ab", 10), 0);
}

TEST(StringUtilities, IsURLAndNumericText)
{
    EXPECT_TRUE(IsURL(CoreString("abc://x")));
    EXPECT_TRUE(IsURL(CoreString("HTTP://host")));
    EXPECT_FALSE(IsURL(CoreString("c:/x")));
    EXPECT_FALSE(IsURL(CoreString("://x")));
    EXPECT_FALSE(IsURL(CoreString("a1://x")));
    EXPECT_FALSE(IsURL(CoreString("")));

    // One decimal mark is allowed, a point or a comma, and a sign only in front. At least one
    // digit is needed, and exponents are refused.
    struct Case
    {
        const char* text;
        bool numeric;
    } cases[] = {{"12", true}, {"-1.5", true}, {"+3,0", true}, {"1.2.3", false}, {"-", false},
                 {"", false},  {"1-2", false}, {".5", true},   {"1e3", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsNumericText(c.text), c.numeric) << c.text;
    size_t stop = 0;
    EXPECT_FALSE(IsNumericText("12x4", &stop));
    // stop receives the index of the first refused character, the x at 2.
    EXPECT_EQ(stop, 2u);
}

TEST(StringUtilities, NumberParsing)
{
    int count = -1;
    // The exponent isn't read: parsing stops at 'e' after four characters, so the value is -1.5
    // and not -1500.
    EXPECT_FLOAT_EQ(StringToFloat("-1.5e3", &count), -1.5f);
    EXPECT_EQ(count, 4);
    EXPECT_FLOAT_EQ(StringToFloat("+12.25", &count), 12.25f);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(StringToFloat("x", &count), 0.0f);
    // A count of 0 tells a failed parse from a text that really says 0.
    EXPECT_EQ(count, 0);
    EXPECT_FLOAT_EQ(StringToFloat("0.1"), 0.1f);
    EXPECT_EQ(StringToInt("-42"), -42);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), 18446744073709551615ull);
}

TEST(StringUtilities, HexText)
{
    uint8_t bytes[4];
    // The 4 counts bytes, so eight digits are read, in either letter case.
    HexToBytes("00aBfF10", 4, bytes);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xAB);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0x10);
    // Room for eight digits and a terminator, which the zeroed array supplies. The returned 4 is
    // the number of bytes, not of digits.
    char hex[9] = {};
    EXPECT_EQ(BytesToHex(bytes, 4, hex), 4u);
    EXPECT_STREQ(hex, "00abff10");
}

TEST(StringUtilities, FormatBytes)
{
    // A unit takes over at half its size: 511 stays in bytes and 512 becomes 0.5 KB. One byte
    // below 512 MB still rounds to "512.0 MB"; the next byte gives "0.50 GB", with two decimals. A
    // negative size is unknown.
    struct Case
    {
        int64_t n;
        const char* text;
    } cases[] = {{-1, "Unknown"},
                 {0, "0 B"},
                 {511, "511 B"},
                 {512, "0.5 KB"},
                 {1536, "1.5 KB"},
                 {524288, "0.5 MB"},
                 {536870911, "512.0 MB"},
                 {536870912, "0.50 GB"},
                 {int64_t(3) << 30, "3.00 GB"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatBytes(c.n), c.text) << c.n;
}

TEST(StringUtilities, Formatting)
{
    EXPECT_EQ(FormatString("%s-%d", "a", 7), "a-7");
    EXPECT_EQ(IntToString(-5), "-5");
    EXPECT_EQ(UnsignedToString(4294967295u), "4294967295");
    EXPECT_EQ(Int64ToString(-9000000000ll), "-9000000000");
    EXPECT_EQ(UInt64ToString(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(FloatToString(1.5), "1.500000");
    EXPECT_EQ(ConcatCStrings("ab", "cd"), "abcd");
    EXPECT_EQ(ConcatStringAndCString(CoreString("ab"), "cd"), "abcd");

    static char big[12000];
    // The last byte stays zero from static storage and ends the text after 11999 characters.
    std::memset(big, 'x', sizeof(big) - 1);
    // Both formatters cut the text at 10239 characters.
    EXPECT_EQ(FormatString("%s", big).size(), 10239u);
    EXPECT_EQ(FormatStringFixedBuffer("%s", big).size(), 10239u);
    EXPECT_EQ(FormatStringFixedBuffer("(hr = 0x%X)", 0x80045509u), "(hr = 0x80045509)");
    char small[4];
    // Returns the full length of 5, as snprintf does, although only three digits and the
    // terminator fit.
    EXPECT_EQ(FormatToBuffer(small, sizeof(small), "%d", 12345), 5);
    EXPECT_STREQ(small, "123");
}

TEST(StringUtilities, TrimAndJoin)
{
    EXPECT_EQ(TrimString(CoreString("  x y  "), CoreString(" ")), "x y");
    EXPECT_EQ(TrimString(CoreString("    "), CoreString(" ")), "");
    EXPECT_EQ(TrimString(CoreString(""), CoreString(" ")), "");
    EXPECT_EQ(TrimString(CoreString("x", kMemTempAlloc), CoreString(" ")).GetLabel(), kMemTempAlloc);
    // The separator is added only between two texts that aren't empty.
    EXPECT_EQ(JoinWithSeparator(CoreString("a"), CoreString("/"), CoreString("")), "a");
    EXPECT_EQ(JoinWithSeparator(CoreString(""), CoreString("/"), CoreString("b")), "b");
    EXPECT_EQ(JoinWithSeparator(CoreString("a"), CoreString("/"), CoreString("b")), "a/b");
    EXPECT_EQ(ToLower(CoreString("AbC\xC3\x89")), "abc\xC3\x89");
}

TEST(StringUtilities, SplitString)
{
    // Empty parts are skipped, and max 0 means no limit. At the limit the last part takes the rest
    // unsplit: ",a,,b,c" with max 2 gives "a", then everything after the one comma that ended it,
    // ",b,c".
    struct Case
    {
        const char* text;
        uint32_t max;
        const char* parts[4];
        uint32_t count;
    } cases[] = {
        {",a,,b,c", 0, {"a", "b", "c"}, 3},
        {",a,,b,c", 2, {"a", ",b,c"}, 2},
        {"a,b,c", 1, {"a,b,c"}, 1},
        {"a,b,", 0, {"a", "b"}, 2},
        {",,,", 0, {}, 0},
        {"", 0, {}, 0},
        {"a,b,c", 3, {"a", "b", "c"}, 3},
    };
    for (const Case& c : cases)
    {
        dynamic_array<CoreString> parts;
        SplitString(CoreString(c.text, kMemTempAlloc), ',', parts, c.max);
        // Stops before the loop could index past the parts that were produced.
        ASSERT_EQ(parts.size(), c.count) << c.text << " max " << c.max;
        for (uint32_t i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(parts[i], c.parts[i]) << c.text << " max " << c.max << " part " << i;
            EXPECT_EQ(parts[i].GetLabel(), kMemTempAlloc);
        }
    }
}

TEST(StringUtilities, ReplaceString)
{
    // Start 2 in "aXXbXXc" lies inside the first pair, so only the pair at index 4 is replaced.
    // Inserted text isn't searched again, or "ab" to "abab" would never end. An empty search text
    // changes nothing.
    struct Case
    {
        const char* text;
        const char* search;
        const char* replacement;
        uint32_t start;
        const char* expected;
    } cases[] = {
        {"a.b.c", ".", "/", 3, "a/b/c"}, // one byte each: the whole text
        {"aXXbXXc", "XX", "-", 0, "a-b-c"}, {"aXXbXXc", "XX", "-", 2, "aXXb-c"}, {"aaa", "a", "bb", 0, "bbbbbb"},
        {"abc", "", "x", 0, "abc"},         {"abc", "abc", "", 0, ""},           {"abab", "ab", "abab", 0, "abababab"},
    };
    for (const Case& c : cases)
    {
        CoreString s(c.text);
        ReplaceString(s, CoreString(c.search), CoreString(c.replacement), c.start);
        EXPECT_EQ(s, c.expected) << c.text << " " << c.search;
    }
}
} // namespace
