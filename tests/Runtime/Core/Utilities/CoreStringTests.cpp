/*
 * Pins down how CoreString stores text: up to 15 characters can sit inside the object, longer text
 * goes to a heap block under a memory label, and borrowed text stays shared until something writes
 * to it. Each test builds its own strings and reads the storage state through IsInline,
 * IsOwnedHeap, IsBorrowed and capacity beside the characters. Exact capacities are asserted, so a
 * new growth policy fails here even when the text is right. Later cases cover searching, byte
 * order, moves between labels and concatenation.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Utilities/CoreString.h"

namespace
{
const CoreString::size_type npos = CoreString::npos;

TEST(CoreString, DefaultsToStringLabelAndInlineStorage)
{
    CoreString s("hello");
    EXPECT_EQ(s.GetLabel(), kMemString);
    EXPECT_TRUE(s.IsInline());
    EXPECT_STREQ(s.c_str(), "hello");
    CoreString t("x", kMemTempAlloc);
    EXPECT_EQ(t.GetLabel(), kMemTempAlloc);
    // Copy construction takes the source's label, not the default one.
    CoreString copy(t);
    EXPECT_EQ(copy.GetLabel(), kMemTempAlloc);
}

TEST(CoreString, AssignFromOwnCharactersTakesThePart)
{
    CoreString s("abcdef");
    // The source lies inside the string being overwritten, so its characters must survive the
    // write: offset 2 with length 3 picks "cde" out of "abcdef".
    s.assign(s.c_str() + 2, 3);
    EXPECT_STREQ(s.c_str(), "cde");
    EXPECT_EQ(s.size(), 3u);

    CoreString heap("0123456789abcdefghij");
    heap.assign(heap.c_str() + 10, 5);
    EXPECT_STREQ(heap.c_str(), "abcde");
    // Source and destination start at the same address, so only the length and the terminator
    // change.
    heap.assign(heap.c_str(), 2);
    EXPECT_STREQ(heap.c_str(), "ab");
}

TEST(CoreString, AssignFromOwnCharactersNeverReadsPastTheEnd)
{
    CoreString s("abcdef");
    // Two characters follow offset 4, so the requested 100 is cut to 2.
    s.assign(s.c_str() + 4, 100);
    EXPECT_STREQ(s.c_str(), "ef");
}

TEST(CoreString, AppendToItselfDoubles)
{
    // The lengths 3, 10 and 20 double to 6, 20 and 40: the first still fits inline, the second
    // crosses from inline to heap, and the third starts on the heap.
    const char* cases[] = {"abc", "0123456789", "0123456789abcdefghij"};
    for (const char* text : cases)
    {
        CoreString s(text);
        s.Append(s);
        CoreString expected(text);
        expected += text;
        EXPECT_EQ(s.size(), 2 * std::strlen(text)) << text;
        EXPECT_EQ(s, expected) << text;
    }
}

TEST(CoreString, GrowthOfPushBackAndAppend)
{
    CoreString a("0123456789abcde");
    ASSERT_TRUE(a.IsInline());
    EXPECT_EQ(a.capacity(), 15u);
    CoreString b(a);

    // On a full string push_back adds room for one character, 15 to 16, while Append doubles the
    // old capacity: 15 to 30 for b, and later 16 to 32 for a.
    a.push_back('f');
    EXPECT_TRUE(a.IsOwnedHeap());
    EXPECT_EQ(a.capacity(), 16u);

    b.Append("f", 1);
    EXPECT_EQ(b.capacity(), 30u);
    EXPECT_EQ(a, b);

    a.Append("g", 1);
    EXPECT_EQ(a.capacity(), 32u);
    EXPECT_STREQ(a.c_str(), "0123456789abcdefg");

    CoreString c("0123456789abcde");
    c.Resize(20);
    EXPECT_EQ(c.capacity(), 20u);
    // Capacity does not count the terminator, so index 20 is still readable and holds 0.
    EXPECT_EQ(c.c_str()[20], 0);
}

TEST(CoreString, ReserveMovesBetweenInlineAndHeap)
{
    CoreString s("0123456789ab");
    s.Reserve(40);
    EXPECT_TRUE(s.IsOwnedHeap());
    EXPECT_EQ(s.capacity(), 40u);
    // The request of 10 is raised to the length 12, which fits inline, so the text moves back from
    // the heap.
    s.Reserve(10);
    EXPECT_TRUE(s.IsInline());
    EXPECT_STREQ(s.c_str(), "0123456789ab");
    s.Reserve(3); // never below the length
    EXPECT_STREQ(s.c_str(), "0123456789ab");
}

TEST(CoreString, BorrowedTextIsSharedUntilWritten)
{
    static const char kText[] = "a long borrowed constant text";
    CoreString borrowed = CoreString::Borrow(kText);
    EXPECT_TRUE(borrowed.IsBorrowed());
    EXPECT_EQ(borrowed.capacity(), borrowed.size());

    CoreString copy("previous long owned text to free");
    copy = borrowed;
    EXPECT_EQ(copy.c_str(), kText);
    EXPECT_TRUE(copy.IsBorrowed());

    // Asking for a writable pointer first turns the borrowed text into a private copy; otherwise
    // the write below would reach kText.
    char* data = copy.MutableData();
    EXPECT_NE(data, kText);
    data[0] = 'A';
    EXPECT_STREQ(kText, "a long borrowed constant text");
    EXPECT_STREQ(copy.c_str(), "A long borrowed constant text");

    CoreString grown = CoreString::Borrow(kText);
    grown.push_back('!');
    // sizeof includes the terminator, so 30 here equals the 29 borrowed characters plus the pushed
    // one.
    EXPECT_EQ(grown.capacity(), sizeof(kText));
    EXPECT_STREQ(grown.c_str(), "a long borrowed constant text!");

    CoreString shortBorrowed = CoreString::Borrow("abc");
    // Erasing is a write too, so the text leaves the borrowed storage, and the two remaining
    // characters fit inline.
    shortBorrowed.Erase(0, 1);
    EXPECT_TRUE(shortBorrowed.IsInline());
    EXPECT_STREQ(shortBorrowed.c_str(), "bc");
}

TEST(CoreString, EraseAndInsert)
{
    CoreString s("0123456789");
    s.Erase(2, 3);
    EXPECT_STREQ(s.c_str(), "0156789");
    // A count past the end removes just the tail, here "89"; the next Erase starts beyond the
    // length and changes nothing.
    s.Erase(5, 100);
    EXPECT_STREQ(s.c_str(), "01567");
    s.Erase(9, 1);
    EXPECT_STREQ(s.c_str(), "01567");
    // The inserted "015" comes from the string itself while its tail "567" has to shift: "01" +
    // "015" + "567".
    s.Insert(2, s.c_str(), 3);
    EXPECT_STREQ(s.c_str(), "01015567");
}

TEST(CoreString, DeallocateKeepsLabel)
{
    CoreString s("a text that is longer than fifteen", kMemTempAlloc);
    s.Deallocate();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.IsInline());
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.GetLabel(), kMemTempAlloc);
}

TEST(CoreString, Searches)
{
    CoreString s("abcabc");
    EXPECT_EQ(s.Find("bc", 0, 2), 1u);
    EXPECT_EQ(s.Find("bc", 2, 2), 4u);
    EXPECT_EQ(s.Find("bc", 5, 2), npos);
    // An empty needle matches at the start position as long as that is within the length: 3 works,
    // 7 is past the 6 characters.
    EXPECT_EQ(s.Find("", 3, 0), 3u);
    EXPECT_EQ(s.Find("", 7, 0), npos);
    // The position given to RFind is the last place a match may start: from 3 the match at 4 is
    // too late, so 1 is found.
    EXPECT_EQ(s.RFind("bc", npos, 2), 4u);
    EXPECT_EQ(s.RFind("bc", 3, 2), 1u);
    EXPECT_EQ(s.RFind("bc", 0, 2), npos);
    EXPECT_EQ(s.RFind("abcabcd", npos, 7), npos);
    EXPECT_EQ(s.find_first_of("cx", 0), 2u);
    EXPECT_EQ(s.find_last_of("a", npos), 3u);
    EXPECT_EQ(s.find_last_of("a", 2), 0u);
    EXPECT_EQ(s.find_last_of("", npos), npos);
    EXPECT_EQ(s.find_first_not_of("ab", 0), 2u);
    EXPECT_EQ(s.find_first_not_of("abc", 0), npos);

    EXPECT_EQ(CoreString("x//").find_last_not_of("/", npos), 0u);
    EXPECT_EQ(CoreString("").find_last_not_of("/", npos), npos);
    // An empty set excludes no character, so the start position itself is the answer.
    EXPECT_EQ(CoreString("abc").find_last_not_of("", 1), 1u);
    EXPECT_EQ(CoreString("///").find_last_not_of("/", npos), npos);
}

// The byte 0xC3 is negative as a signed char and would then sort before 'a'; the fifth case
// requires it to sort after.
TEST(CoreString, CompareIsUnsignedBytesThenLength)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"abc", "abc", 0}, {"abc", "abd", -1}, {"ab", "abc", -1},
                 {"b", "abc", 1},   {"\xC3", "a", 1},   {"", "", 0}};
    for (const Case& c : cases)
    {
        const int r = CoreString(c.a).Compare(CoreString(c.b));
        // Compare promises a sign, not a magnitude, so the result is reduced to -1, 0 or 1 first.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(CoreString, MoveKeepsTheBlockUnderItsLabel)
{
    CoreString a("a string long enough for the heap", kMemTempAlloc);
    const char* block = a.c_str();
    // The cast does what std::move does. Construction takes over the label together with the
    // block, so the address stays the same.
    CoreString b(static_cast<CoreString&&>(a));
    EXPECT_EQ(b.c_str(), block);
    EXPECT_EQ(b.GetLabel(), kMemTempAlloc);
    EXPECT_TRUE(a.empty());

    CoreString c; // other label: copies instead of taking the block
    c = static_cast<CoreString&&>(b);
    EXPECT_NE(c.c_str(), block);
    EXPECT_EQ(c.GetLabel(), kMemString);
    EXPECT_STREQ(c.c_str(), "a string long enough for the heap");
}

TEST(CoreString, ConcatenationAndSubstr)
{
    CoreString a("dir", kMemTempAlloc);
    CoreString joined = a + "/" + CoreString("file.txt");
    EXPECT_STREQ(joined.c_str(), "dir/file.txt");
    // The result of + carries the label of its left operand.
    EXPECT_EQ(joined.GetLabel(), kMemTempAlloc);
    EXPECT_STREQ(joined.Substr(4).c_str(), "file.txt");
    EXPECT_STREQ(joined.Substr(4, 4).c_str(), "file");
    // A start past the end gives an empty string.
    EXPECT_STREQ(joined.Substr(40).c_str(), "");
    CoreString r;
    r.AppendRange(joined.begin() + 4, joined.end());
    EXPECT_EQ(r, "file.txt");
}
} // namespace
