/*
 * Checks a byte ring whose read and write totals are free-running 32-bit counters; a position in
 * the buffer is the total modulo the capacity, which is why the capacity is a power of two. The
 * single-threaded tests cover how Init sizes, aligns, replaces and frees the buffer, and set the
 * totals by hand just below the 32-bit wrap. The last test runs a producer that copies and then
 * calls CommitWrite against a consumer that copies and then calls CommitRead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/Store/Loading/LoadedObjectQueueChunk.h"

namespace
{
struct CapacityCase
{
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* description;
    uint32_t requested;
    uint32_t capacity;
};

class LoadedObjectQueueChunkCapacity : public testing::TestWithParam<CapacityCase>
{
};

TEST_P(LoadedObjectQueueChunkCapacity, InitRoundsUpToAPowerOfTwoAndOwnsAnAlignedBuffer)
{
    const CapacityCase& c = GetParam();
    LoadedObjectQueueChunk chunk;
    EXPECT_EQ(chunk.Init(kMemSerialization, c.requested), &chunk);
    EXPECT_EQ(chunk.capacity, c.capacity);
    ASSERT_NE(chunk.buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk.buffer) % 16, 0u);
    EXPECT_TRUE(chunk.ownsBuffer);
    EXPECT_EQ(chunk.memoryLabel, kMemSerialization);
    EXPECT_EQ(chunk.next, nullptr);
    EXPECT_EQ(chunk.GetUsedBytes(), 0u);
    EXPECT_EQ(chunk.GetFreeBytes(), c.capacity);
    // The whole capacity is usable (the address sanitizer checks the block).
    std::memset(chunk.buffer, 0xab, chunk.capacity);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoadedObjectQueueChunkCapacity,
                         testing::Values(CapacityCase{"EntriesOfTwelveBytes", 12288, 16384},
                                         CapacityCase{"EntriesOfFourBytes", 4096, 4096},
                                         CapacityCase{"OneMoreThanAPower", 4097, 8192}, CapacityCase{"One", 1, 1},
                                         CapacityCase{"ZeroTakenAsOne", 0, 1}),
                         [](const testing::TestParamInfo<CapacityCase>& info) { return info.param.description; });

#ifndef ORVEX_MEMORY_PASSTHROUGH
TEST(LoadedObjectQueueChunk, InitAllocatesTheCapacityUnderTheLabelAndTheChunkFreesIt)
{
    AllocatorBase* allocator = GetMemoryManager().GetAllocator(kMemSerialization);
    ASSERT_NE(allocator, nullptr);
    // Other users of the label may hold memory, so the test compares differences and not absolute
    // sizes.
    size_t before = allocator->GetAllocatedMemorySize();
    {
        LoadedObjectQueueChunk chunk;
        chunk.Init(kMemSerialization, 12288);
        EXPECT_EQ(allocator->GetAllocatedMemorySize() - before, 16384u);
        // A second Init replaces the owned buffer instead of leaking it.
        chunk.Init(kMemSerialization, 4097);
        EXPECT_EQ(allocator->GetAllocatedMemorySize() - before, 8192u);
    }
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), before);
}
#endif

TEST(LoadedObjectQueueChunk, TotalsWrapAtTwoToTheThirtySecond)
{
    // 0xFFFFFF00 modulo 4096 is 0xF00 (3840), which leaves 256 bytes before the end. Writing 0x200
    // carries the total past 2^32 to 0x100, yet the unsigned difference 0x100 - 0xFFFFFF00 is
    // still 0x200. Of those 512 bytes, 256 lie at the end of the buffer and 256 at its start.
    LoadedObjectQueueChunk chunk;
    chunk.Init(kMemSerialization, 4096);
    chunk.readTotal = 0xFFFFFF00u;
    chunk.writeTotal = 0xFFFFFF00u;
    EXPECT_EQ(chunk.GetUsedBytes(), 0u);
    EXPECT_EQ(chunk.GetWritableBytesBeforeEnd(), 256u);

    chunk.CommitWrite(0x200);
    EXPECT_EQ(chunk.writeTotal.load(), 0x100u);
    EXPECT_EQ(chunk.GetUsedBytes(), 0x200u);
    EXPECT_EQ(chunk.GetFreeBytes(), 4096u - 0x200u);
    EXPECT_EQ(chunk.GetWritableBytesBeforeEnd(), 4096u - 0x100u);
    EXPECT_EQ(chunk.GetReadableBytesBeforeEnd(), 256u);
    EXPECT_EQ(chunk.GetWritePointer(), chunk.buffer + 0x100);
    EXPECT_EQ(chunk.GetReadPointer(), chunk.buffer + 0xF00);

    chunk.CommitRead(0x200);
    EXPECT_EQ(chunk.GetUsedBytes(), 0u);
    EXPECT_EQ(chunk.GetReadPointer(), chunk.GetWritePointer());
}

// One producer and one consumer move 4-byte entries through a small chunk
// used as a ring, many times round and across the wrap of the totals.
TEST(LoadedObjectQueueChunkRing, ProducerAndConsumerSeeEveryEntryInOrder)
{
    LoadedObjectQueueChunk chunk;
    // 64 bytes hold 16 entries, and 4 divides 64, so no entry straddles the end and a plain 4-byte
    // copy is enough. The totals start 4096 below the wrap and cross it after 1024 entries.
    chunk.Init(kMemSerialization, 64);
    chunk.readTotal = 0xFFFFF000u;
    chunk.writeTotal = 0xFFFFF000u;
    constexpr uint32_t kCount = 20000;
    std::thread producer(
        [&chunk]
        {
            for (uint32_t value = 0; value < kCount; ++value)
            {
                while (chunk.GetFreeBytes() < 4)
                    std::this_thread::yield();
                // The bytes must be in place before CommitWrite, which makes them count as used
                // for the consumer.
                std::memcpy(chunk.GetWritePointer(), &value, 4);
                chunk.CommitWrite(4);
            }
        });
    // Mismatches are counted, not asserted, because leaving the test early would destroy a
    // joinable std::thread and terminate the process.
    uint32_t mismatches = 0;
    for (uint32_t expected = 0; expected < kCount; ++expected)
    {
        while (chunk.GetUsedBytes() < 4)
            std::this_thread::yield();
        uint32_t value;
        std::memcpy(&value, chunk.GetReadPointer(), 4);
        mismatches += value != expected;
        chunk.CommitRead(4);
    }
    producer.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(chunk.GetUsedBytes(), 0u);
}
} // namespace
