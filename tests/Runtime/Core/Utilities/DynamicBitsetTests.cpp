/*
 * Checks that dynamic_bitset keeps bits in 32-bit words, cuts the initial value to the bit count
 * and clears the words after the first.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/DynamicBitset.h"

namespace
{
TEST(DynamicBitset, ConstructionSizesClearsAndSetsTheInitialBits)
{
    struct Case
    {
        size_t bits;
        uint32_t initial;
        size_t words;
        uint32_t firstWord;
    };
    // With 1 bit, the initial 0x3 loses its second bit; with 31 bits the top bit of the word stays
    // clear; 33 bits need a second word.
    const Case cases[] = {
        {0, 0xFFFFFFFFu, 0, 0},     {1, 0x3u, 1, 0x1u},         {31, 0xFFFFFFFFu, 1, 0x7FFFFFFFu},
        {32, 0x80000001u, 1, 0x80000001u}, {33, 0x5u, 2, 0x5u}, {100, 0u, 4, 0u},
    };
    for (const Case& c : cases)
    {
        dynamic_bitset set(c.bits, c.initial, kMemTempAlloc);
        ASSERT_TRUE(set.valid()) << c.bits;
        EXPECT_EQ(set.size(), c.bits);
        EXPECT_EQ(set.word_count(), c.words) << c.bits;
        EXPECT_EQ(set.get_label(), kMemTempAlloc);
        if (c.words == 0)
        {
            // Zero bits make a valid set without storage, so no word may be read here.
            EXPECT_EQ(set.data(), nullptr);
            continue;
        }
        EXPECT_EQ(set.data()[0], c.firstWord) << c.bits;
        for (size_t w = 1; w < c.words; ++w)
            EXPECT_EQ(set.data()[w], 0u) << c.bits << " word " << w;
    }
}

TEST(DynamicBitset, TestAndSetMarksEachBitOnce)
{
    dynamic_bitset set(70, 0, kMemTempAlloc);
    EXPECT_TRUE(set.test_and_set(69));
    // The result is true just for the call that changes the bit from 0 to 1.
    EXPECT_FALSE(set.test_and_set(69));
    EXPECT_TRUE(set.test(69));
    EXPECT_FALSE(set.test(68));
    set.set(0);
    set.reset(69);
    EXPECT_EQ(set.data()[0], 1u);
    // Bit 69 is bit 5 of word 2, since 69 = 2 * 32 + 5.
    EXPECT_EQ(set.data()[2], 0u);
}
} // namespace
