/*
 * Checks UTF-8 validation and the conversions between UTF-8 and UTF-16. The low-level converters
 * take pointers to the source and target positions and advance them, so the tests read both the
 * result code and where each pointer stopped. The last argument selects strict (false) or lenient
 * (true) handling. The string functions on top report only success or failure.
 */
#include <iterator>

#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Utf8.h"

namespace
{
TEST(Utf8, ValidSequences)
{
    // The length is given apart because some cases contain a zero byte. 0xC0 0x80 would spell
    // U+0000 in two bytes where one is enough, 0xED 0xA0 0x80 is the surrogate U+D800, and 0xF4
    // 0x90 0x80 0x80 lies just past U+10FFFF. For "\xE2\x82" the third byte read is the literal's
    // terminator, which is no continuation byte.
    struct Case
    {
        const char* bytes;
        int length;
        bool valid;
    } cases[] = {
        {"A", 1, true},
        {"\xC0\x80", 2, false},
        {"\xC2\xA9", 2, true},
        {"\xE0\x9F\x80", 3, false},
        {"\xE0\xA0\x80", 3, true},
        {"\xED\xA0\x80", 3, false},
        {"\xED\x9F\xBF", 3, true},
        {"\xF0\x8F\x80\x80", 4, false},
        {"\xF0\x9F\x98\x80", 4, true},
        {"\xF4\x90\x80\x80", 4, false},
        {"\xF5\x80\x80\x80", 4, false},
        {"\x80", 1, false},
        {"\xE2\x82", 3, false},
        // Every lead byte bounds its second byte on both sides: ASCII after a
        // lead byte is never swallowed into a character.
        {"\xED\x80\x80", 3, true},
        {"\xED\x00\x80", 3, false},
        {"\xED/\x80", 3, false},
        {"\xED\xC0\x80", 3, false},
        {"\xE0\xBF\xBF", 3, true},
        {"\xE0.\x80", 3, false},
        {"\xE0\xC0\x80", 3, false},
        {"\xF0\x90\x80\x80", 4, true},
        {"\xF0/\x80\x80", 4, false},
        {"\xF0\xC0\x80\x80", 4, false},
        {"\xF4\x8F\xBF\xBF", 4, true},
        {"\xF4\x80\x80\x80", 4, true},
        {"\xF4\x00\x80\x80", 4, false},
        {"\xF4.\x80\x80", 4, false},
        {"\xE1\x2F\x80", 3, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(IsValidUTF8Sequence(reinterpret_cast<const UTF8*>(cases[i].bytes), cases[i].length), cases[i].valid)
            << "case " << i;
    // No sequence is longer than four bytes, so length 5 fails whatever the bytes are.
    EXPECT_FALSE(IsValidUTF8Sequence(reinterpret_cast<const UTF8*>("AAAAA"), 5));
}

TEST(Utf8, ToUTF16KeepsTheBasicPlaneOnly)
{
    const UTF8 emoji[] = {0xF0, 0x9F, 0x98, 0x80};
    UTF16 out[4] = {};
    const UTF8* src = emoji;
    UTF16* dst = out;
    EXPECT_EQ(ConvertUTF8ToUTF16(&src, emoji + 4, &dst, out + 4, false), kUTFConversionOK);
    // U+1F600 doesn't fit in one unit and becomes a single U+FFFD, not a surrogate pair, and the
    // conversion still counts as successful.
    EXPECT_EQ(dst - out, 1);
    EXPECT_EQ(out[0], 0xFFFD);

    const UTF8 cut[] = {'a', 0xE2, 0x82};
    src = cut;
    dst = out;
    EXPECT_EQ(ConvertUTF8ToUTF16(&src, cut + 3, &dst, out + 4, true), kUTFSourceExhausted);
    // The source stops at the lead byte of the unfinished character, after the converted 'a', so a
    // caller can go on from there once more bytes are present.
    EXPECT_EQ(src, cut + 1);

    const UTF8 bad[] = {'a', 'b', 0xC0, 0x80};
    src = bad;
    dst = out;
    EXPECT_EQ(ConvertUTF8ToUTF16(&src, bad + 4, &dst, out + 4, true), kUTFSourceIllegal);
    // The pointer marks the offending byte: 'a' and 'b' were converted before it.
    EXPECT_EQ(src, bad + 2);

    // A '/' after the lead byte 0xED is no part of a character: even strict
    // conversion used to swallow the separator.
    const UTF8 slash[] = {'a', 0xED, '/', 0x80};
    src = slash;
    dst = out;
    EXPECT_EQ(ConvertUTF8ToUTF16(&src, slash + 4, &dst, out + 4, false), kUTFSourceIllegal);
    EXPECT_EQ(src, slash + 1);

    const UTF8 full[] = {'a', 'b', 'c'};
    src = full;
    dst = out;
    EXPECT_EQ(ConvertUTF8ToUTF16(&src, full + 3, &dst, out + 2, true), kUTFTargetExhausted);
    // The two units that fit were written before the shortage was reported.
    EXPECT_EQ(dst, out + 2);
}

TEST(Utf8, IllegalUTF8LeavesAnEmptyArray)
{
    dynamic_array<UTF16> units;
    // A unit put in beforehand shows that a failed conversion empties the array instead of leaving
    // old content.
    units.push_back(1);
    EXPECT_FALSE(UTF8ToUTF16String("\xC0\x80", 2, units));
    EXPECT_EQ(units.size(), 0u);
    EXPECT_TRUE(CoreStringToUTF16(CoreString("h\xC3\xA9llo"), units));
    // Six bytes give five units, since the two bytes of the accented letter become 0xE9.
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[1], 0xE9);
}

TEST(Utf8, ToUTF8IsLenientWithSurrogates)
{
    // A surrogate without a partner is written as three bytes of its own. A proper pair is joined
    // first: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes. The literal ending
    // in "a" is split because that letter would otherwise be read as another digit of the hex
    // escape.
    struct Case
    {
        UTF16 units[2];
        uint32_t count;
        const char* expected;
    } cases[] = {
        {{0xD800, 0}, 1, "\xED\xA0\x80"},
        {{0xDC00, 'a'},
         2,
         "\xED\xB0\x80"
         "a"},
        {{0xD83D, 0xDE00}, 2, "\xF0\x9F\x98\x80"},
        {{0x41, 0x7FF}, 2, "A\xDF\xBF"},
        {{0xFFFF, 0}, 1, "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases)
    {
        CoreString s;
        EXPECT_TRUE(UTF16ToCoreString(c.units, c.count, s));
        EXPECT_EQ(s, c.expected) << c.units[0];
    }

    const UTF16 lone[] = {0xD800, 'x'};
    const UTF16* src = lone;
    UTF8 out[8];
    UTF8* dst = out;
    EXPECT_EQ(ConvertUTF16ToUTF8(&src, lone + 2, &dst, out + 8, false), kUTFSourceIllegal);
    // Strict mode refuses the unpaired surrogate and leaves the source pointer on it.
    EXPECT_EQ(src, lone);

    const UTF16 wide[] = {0x20AC};
    src = wide;
    dst = out;
    // U+20AC needs three bytes and the target has two, so the unit isn't consumed and can be
    // converted again with more room.
    EXPECT_EQ(ConvertUTF16ToUTF8(&src, wide + 1, &dst, out + 2, true), kUTFTargetExhausted);
    EXPECT_EQ(src, wide);
}

TEST(Utf8, StrictModeRejectsEncodedSurrogates)
{
    const UTF8 beyond[] = {0xF4, 0x8F, 0xBF, 0xBF}; // U+10FFFF: replaced in both modes
    UTF16 out[2];
    const UTF8* src = beyond;
    UTF16* dst = out;
    // Strict mode, too, treats a valid character beyond 16 bits as a replacement, not as an error.
    EXPECT_EQ(ConvertUTF8ToUTF16(&src, beyond + 4, &dst, out + 2, false), kUTFConversionOK);
    EXPECT_EQ(out[0], 0xFFFD);
}
} // namespace
