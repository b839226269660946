/*
 * Checks a UTF-16 string that either owns units converted from UTF-8 or borrows those of a managed
 * string. Copies of an owned string get a buffer of their own, while a borrowed one points
 * straight into the source object. Two helpers for ASCII text are tested as well.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Utilities/UTF16String.h"

namespace
{
TEST(UTF16String, ConversionAndOwnership)
{
    UTF16String empty("");
    EXPECT_FALSE(empty.IsOwned());
    EXPECT_EQ(empty.length(), 0u);

    UTF16String s("\xC3\xA9t\xC3\xA9", kMemTempAlloc); // 5 bytes, 3 characters
    EXPECT_TRUE(s.IsOwned());
    ASSERT_EQ(s.length(), 3u);
    EXPECT_EQ(s.data()[0], 0xE9);
    EXPECT_EQ(s.data()[1], 't');

    UTF16String copy(s);
    EXPECT_NE(copy.data(), s.data());
    EXPECT_EQ(copy.length(), 3u);
    UTF16String assigned(kMemTempAlloc);
    assigned = copy;
    EXPECT_EQ(assigned.GetLabel(), kMemTempAlloc);
    // Three units of two bytes each make the 6 bytes.
    EXPECT_EQ(std::memcmp(assigned.data(), s.data(), 6), 0);

    // 0xC0 0x80 is not valid UTF-8, and it empties the whole result: even the 'a' before it is
    // dropped.
    UTF16String invalid("a\xC0\x80");
    EXPECT_EQ(invalid.length(), 0u);
}

TEST(UTF16String, BorrowsManagedStringLayout)
{
    // Mirrors the layout that is read: two pointers, a 32-bit length, then the units. The string
    // keeps a pointer to chars, so managed must outlive its use.
    struct FakeManagedString
    {
        void* header[2];
        int32_t length;
        uint16_t chars[3];
    } managed = {{nullptr, nullptr}, 3, {'a', 'b', 'c'}};
    UTF16String s("owned text");
    s.BorrowScriptingString(&managed);
    EXPECT_FALSE(s.IsOwned());
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(s.data(), managed.chars);
    s.BorrowScriptingString(nullptr);
    EXPECT_EQ(s.length(), 0u);
}

TEST(UTF16String, AsciiHelpers)
{
    const uint16_t ascii[] = {'o', 'k'};
    const uint16_t wide[] = {'o', 0x100, 'k'};
    EXPECT_TRUE(IsASCII16(ascii, 2));
    EXPECT_FALSE(IsASCII16(wide, 3));
    char out[4] = {};
    EXPECT_TRUE(NarrowASCII16(out, ascii, 2));
    EXPECT_STREQ(out, "ok");
    char partial[4] = {};
    EXPECT_FALSE(NarrowASCII16(partial, wide, 3));
    // Narrowing stops at 0x100 and leaves the 'o' already written; the zeroed array ends the text.
    EXPECT_STREQ(partial, "o");
}
} // namespace
