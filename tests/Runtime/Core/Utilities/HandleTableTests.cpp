/*
 * Checks low-level storage helpers by exact bit patterns and capacities. HandleTable puts a
 * generation above a 24-bit slot index, so a handle stops matching once its slot is freed or
 * reused. SlotTable resizes arrays reached through pointers the caller registered, and updates
 * those pointers when a block moves. The BitArray functions work on whole 32-bit words.
 * GrowableBuffer hands out aligned spans of one block that may move when it grows, so the tests
 * use a span before writing the next record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Utilities/BitArray.h"
#include "Runtime/Core/Utilities/GrowableBuffer.h"
#include "Runtime/Core/Utilities/HandleTable.h"
#include "Runtime/Core/Utilities/SlotTable.h"

TEST(HandleTable, GenerationsMakeStaleHandlesInvalid)
{
    HandleTable table;
    table.Init(kMemDefault);
    // Word 0 is taken from the start, so the count is 1 before the first handle.
    EXPECT_EQ(1u, table.GetWordCount());
    EXPECT_FALSE(table.IsValid(0x00FFFFFF)); // slot 0 is never a handle

    uint32_t first = table.Allocate();
    // The top byte holds generation 1 and the lower 24 bits hold slot 1.
    EXPECT_EQ(0x01000001u, first);
    EXPECT_EQ(2u, table.GetWordCount());
    EXPECT_TRUE(table.IsValid(first));

    EXPECT_EQ(1u, table.Free(first));
    EXPECT_FALSE(table.IsValid(first)); // the free slot holds the next free index

    uint32_t second = table.Allocate();
    // Slot 1 is reused with generation 2, so the first handle, which carries 1, no longer matches.
    EXPECT_EQ(0x02000001u, second);
    EXPECT_FALSE(table.IsValid(first));
    EXPECT_TRUE(table.IsValid(second));
}

TEST(HandleTable, FreeAllMakesTheHighestUsedSlotTheNextHandle)
{
    HandleTable table;
    table.Init(kMemDefault);
    uint32_t handles[5];
    for (uint32_t& h : handles)
        h = table.Allocate();
    table.Free(handles[2]);
    table.FreeAll();
    for (uint32_t h : handles)
        EXPECT_FALSE(table.IsValid(h));
    // FreeAll links the slots again from the highest down, whatever was freed before: slot 5 comes
    // first, then 4, although slot 3 was freed earlier.
    EXPECT_EQ(5u, table.Allocate() & HandleTable::kIndexMask);
    EXPECT_EQ(4u, table.Allocate() & HandleTable::kIndexMask);
    // The reserved word plus five slots.
    EXPECT_EQ(6u, table.GetWordCount()); // reuse without growth
    table.Destroy();
    EXPECT_EQ(0xFFFFFFFFu, table.GetFreeHead());
    EXPECT_FALSE(table.IsValid(handles[0]));
}

TEST(HandleTable, GenerationWrapsAfter256Reuses)
{
    HandleTable table;
    table.Init(kMemDefault);
    uint32_t first = table.Allocate();
    uint32_t h = first;
    // The generation has 8 bits: 255 reuses of the slot give handles unlike the first, and the
    // next one gives the same value again. A handle kept through 256 reuses would therefore match.
    for (int i = 0; i < 255; ++i)
    {
        table.Free(h);
        h = table.Allocate();
        EXPECT_NE(first, h);
    }
    table.Free(h);
    EXPECT_EQ(first, table.Allocate());
}

TEST(SlotTable, DefaultsFreeValuesAndReuse)
{
    SlotTable table;
    // The non-null start values show that registering resets the caller's pointers to null; the
    // arrays appear with the first slot.
    uint32_t* bits = reinterpret_cast<uint32_t*>(uintptr_t(1));
    void* data = reinterpret_cast<void*>(uintptr_t(1));
    const int32_t initial = 7, freed = -1;
    // With no counter passed, the table counts set bits in its own one. The last argument is the
    // bit a new slot gets.
    table.RegisterBitArray(&bits, nullptr, true);
    table.RegisterDataArray(4, &data, &initial, &freed);
    EXPECT_EQ(nullptr, bits);
    EXPECT_EQ(nullptr, data);

    EXPECT_EQ(0u, table.AllocateSlot());
    EXPECT_EQ(1u, table.GetCapacity());
    ASSERT_NE(nullptr, bits);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(1u, table.GetOwnCounter());
    EXPECT_TRUE(TestBit(bits, 0));
    EXPECT_EQ(7, static_cast<int32_t*>(data)[0]);

    // Freeing clears the bit, lowers the counter and writes the registered free value into the
    // data.
    table.FreeSlot(0);
    EXPECT_FALSE(TestBit(bits, 0));
    EXPECT_EQ(0u, table.GetOwnCounter());
    EXPECT_EQ(-1, static_cast<int32_t*>(data)[0]);

    uint32_t* bitsBefore = bits;
    // The freed slot is handed out again, so the capacity stays at 1 and the bit array keeps its
    // address.
    EXPECT_EQ(0u, table.AllocateSlot());
    EXPECT_EQ(1u, table.GetCapacity());
    EXPECT_EQ(bitsBefore, bits);
    EXPECT_EQ(1u, table.GetSlotCount());

    table.UnregisterBitArray(&bits);
    table.UnregisterDataArray(&data);
    EXPECT_EQ(nullptr, bits);
    EXPECT_EQ(nullptr, data);
}

TEST(SlotTable, BitArrayIsReallocatedOnlyWhenItsWordCountChanges)
{
    SlotTable table;
    uint32_t* bits = nullptr;
    // The odd start value shows that registering sets an external counter to zero.
    uint32_t counter = 99;
    void* data = nullptr;
    const uint16_t initial = 0x1234, freed = 0;
    table.RegisterBitArray(&bits, &counter, false);
    table.RegisterDataArray(2, &data, &initial, &freed);
    EXPECT_EQ(0u, counter);

    // The bit array's address while the capacity is 16. It must not change at 32, because both
    // capacities fit in one word of bits; slot 32 then takes the capacity to 64.
    uint32_t* atCapacity16 = nullptr;
    for (uint32_t i = 0; i < 33; ++i)
    {
        EXPECT_EQ(i, table.AllocateSlot());
        if (table.GetCapacity() == 16)
            atCapacity16 = bits;
        if (i == 16) // capacity 16 -> 32: still one word
        {
            EXPECT_EQ(32u, table.GetCapacity());
            EXPECT_EQ(atCapacity16, bits);
        }
    }
    EXPECT_EQ(64u, table.GetCapacity());
    // New slots start with a clear bit here, so nothing was ever counted.
    EXPECT_EQ(0u, counter);
    for (uint32_t i = 0; i < 33; ++i)
    {
        EXPECT_FALSE(TestBit(bits, i));
        EXPECT_EQ(0x1234, static_cast<uint16_t*>(data)[i]); // data survived every reallocation
    }
    table.UnregisterBitArray(&bits);
    table.UnregisterDataArray(&data);
}

TEST(BitArray, WordOperations)
{
    EXPECT_EQ(0u, WordCountForBits(0));
    EXPECT_EQ(1u, WordCountForBits(32));
    EXPECT_EQ(2u, WordCountForBits(33));

    uint32_t words[3] = {1, 2, 3};
    uint32_t sentinel[4] = {0, 0, 0, 0xABCD};
    FillWordsWithOnes(sentinel, 3);
    EXPECT_EQ(0xFFFFFFFFu, sentinel[2]);
    EXPECT_EQ(0xABCDu, sentinel[3]);

    uint32_t mask[3] = {0x1, 0xFFFFFFFF, 0};
    // 70 bits span three words. Bits set in the mask are cleared in the target: 1 loses its only
    // bit, 2 meets a full mask, and 3 meets an empty one.
    RemoveBitsOf(mask, 70, words);
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(0u, words[1]);
    EXPECT_EQ(3u, words[2]);

    uint32_t copy[3] = {};
    // 64 bits are exactly two words, so the third stays untouched.
    CopyBitArray(sentinel, 64, copy);
    EXPECT_EQ(0xFFFFFFFFu, copy[1]);
    EXPECT_EQ(0u, copy[2]);
    // 33 bits are rounded up to two whole words, so all of word 1 is cleared while word 2 keeps
    // its ones.
    ClearBitArray(sentinel, 33);
    EXPECT_EQ(0u, sentinel[1]);
    EXPECT_EQ(0xFFFFFFFFu, sentinel[2]);
}

TEST(GrowableBuffer, GrowsByTheLargerOfRecordAndStepAndKeepsContents)
{
    // The rendering command buffer's sizes: 256 at first, steps of 8,192.
    GrowableBuffer buffer(kMemGfxDevice, 256, 8192);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.GetData()) % 64);
    uint8_t* first = static_cast<uint8_t*>(buffer.WriteRecord(3, 1));
    memcpy(first, "abc", 3);
    uint8_t* aligned = static_cast<uint8_t*>(buffer.WriteRecord(8, 16));
    // The three bytes end at 3, and the next multiple of 16 is 16.
    EXPECT_EQ(16u, aligned - buffer.GetData());
    EXPECT_EQ(32u, buffer.GetWritePosition()); // the end rounded up to 16 as well

    // The record would run from 32 to 332, rounded up to 336. Its span is smaller than the step,
    // so the step decides the growth.
    buffer.WriteRecord(300, 16); // passes 256: grows by the 8,192 step
    EXPECT_EQ(256u + 8192u, buffer.GetCapacity());
    EXPECT_EQ(0, memcmp(buffer.GetData(), "abc", 3));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.GetData()) % 64);

    const uint32_t before = buffer.GetCapacity();
    // A span larger than the step grows by the span: 20,000 bytes at 384
    // (336 rounded up to 64), their end rounded up to 20,416.
    const uint8_t* big = static_cast<uint8_t*>(buffer.WriteRecord(20000, 64));
    EXPECT_EQ(384u, uint32_t(big - buffer.GetData()));
    EXPECT_EQ(20416u, buffer.GetWritePosition());
    EXPECT_EQ(before + (20416u - 384u), buffer.GetCapacity());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.GetData()) % 64);

    GrowableBuffer small(kMemDefault, 16, 16);
    small.Grow(100, 110); // 16 + 16 still short of 110
    // The span 110 - 100 is below the step, and one step gives just 32, so the capacity becomes
    // the required end itself.
    EXPECT_EQ(110u, small.GetCapacity());
}

TEST(GrowableBuffer, ItemsStartAndEndOnTheirAlignment)
{
    // Both ends of an item are rounded up: from 12, 6 bytes at alignment 4 start at 12 and end at
    // 18, which becomes 20; from 5, 1 byte at alignment 2 starts at 6 and ends at 8.
    const struct
    {
        uint32_t writePosition, size, alignment, start, end;
    } cases[] = {
        {6, 4, 4, 8, 12},
        {12, 6, 4, 12, 20},
        {0, 3, 1, 0, 3},
        {1, 8, 8, 8, 16},
        {5, 1, 2, 6, 8},
    };
    for (const auto& c : cases)
    {
        GrowableBuffer buffer(kMemDefault, 64, 64);
        // A filler record with alignment 1 puts the write position exactly where the case needs
        // it.
        if (c.writePosition != 0)
            buffer.WriteRecord(c.writePosition, 1);
        const uint8_t* item = static_cast<uint8_t*>(buffer.WriteRecord(c.size, c.alignment));
        EXPECT_EQ(c.start, uint32_t(item - buffer.GetData())) << c.writePosition << " " << c.size;
        EXPECT_EQ(c.end, buffer.GetWritePosition()) << c.writePosition << " " << c.size;
    }
}

TEST(GrowableBuffer, ACopyTakesTheCapacityStepAndOnlyTheWrittenBytes)
{
    GrowableBuffer empty(kMemRenderer, 256, 8192);
    // Filling the block does not move the write position, so none of these bytes count as written;
    // the copy still gets a block of its own with the full capacity.
    memset(empty.GetData(), 0xAB, 256);
    const GrowableBuffer emptyCopy(empty);
    EXPECT_EQ(256u, emptyCopy.GetCapacity());
    EXPECT_EQ(0u, emptyCopy.GetWritePosition());
    EXPECT_NE(nullptr, emptyCopy.GetData());
    EXPECT_NE(empty.GetData(), emptyCopy.GetData());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(emptyCopy.GetData()) % 64);

    GrowableBuffer source(kMemRenderer, 16, 32);
    memcpy(source.WriteRecord(5, 1), "hello", 5);
    // The record starts at 8 and ends at 28, past the 16 bytes available; the step of 32 exceeds
    // its 20 bytes, giving 48.
    source.WriteRecord(20, 4); // grows: 16 + 32
    GrowableBuffer copy(source);
    EXPECT_EQ(48u, copy.GetCapacity());
    EXPECT_EQ(source.GetWritePosition(), copy.GetWritePosition());
    EXPECT_EQ(0, memcmp(copy.GetData(), "hello", 5));
    // The copy grows by the source's step.
    copy.WriteRecord(40, 4);
    // The record ends at 28 + 40 = 68, past 48, and its 40 bytes exceed the step of 32, so the
    // capacity rises by 40.
    EXPECT_EQ(48u + 40u, copy.GetCapacity());

    GrowableBuffer none(kMemDefault, 0, 16);
    EXPECT_EQ(nullptr, none.GetData()); // destroyed without storage: nothing to free
}
