#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

TEST(BlobAllocator, ReservedBlockTakesTheBlobAndAlignsEachRequest)
{
    BlobAllocator arena;
    ASSERT_TRUE(arena.Reserve(100));
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    uint8_t* byte = static_cast<uint8_t*>(arena.Allocate(1, 1));
    void* slot = arena.Allocate(16, 16);
    void* word = arena.Allocate(4, 4);
    ASSERT_NE(byte, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(byte) % 16, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(slot), byte + 16);
    EXPECT_EQ(static_cast<uint8_t*>(word), byte + 32);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_TRUE(arena.Contains(word));
}

TEST(BlobAllocator, FullBlockGrowsAFurtherBlockAndEarlierMemoryStaysPut)
{
    BlobAllocator arena(kMemAnimation, 64);
    ASSERT_TRUE(arena.Reserve(32));
    float* first = static_cast<float*>(arena.Allocate(32, 4));
    *first = 5.0f;
    void* second = arena.Allocate(48, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 2u);
    EXPECT_EQ(*first, 5.0f);
    // A request larger than the default block gets a block of its own size.
    EXPECT_NE(arena.Allocate(1000, 4), nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 3u);
    // Reserving on a used arena links a block of at least the default size.
    ASSERT_TRUE(arena.Reserve(8));
    EXPECT_EQ(arena.GetBlockCount(), 4u);
    arena.Release();
    EXPECT_EQ(arena.GetBlockCount(), 0u);
    EXPECT_FALSE(arena.Contains(first));
}

TEST(BlobAllocator, ReserveIfEmptyReservesOnce)
{
    BlobAllocator arena(kMemAnimation, 256);
    ASSERT_TRUE(arena.ReserveIfEmpty(10));
    ASSERT_TRUE(arena.ReserveIfEmpty(5000));
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_NE(arena.Allocate(256, 16), nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
}

TEST(BlobBumpAllocator, FailsWithoutChangeWhenTheAlignedRequestPassesTheEnd)
{
    alignas(16) uint8_t buffer[32];
    BlobBumpAllocator bump(buffer, sizeof(buffer));
    EXPECT_EQ(bump.Allocate(3, 1), buffer);
    EXPECT_EQ(bump.Allocate(16, 16), buffer + 16);
    EXPECT_EQ(bump.Allocate(1, 1), nullptr);
    EXPECT_EQ(bump.GetUsedSize(), 32u);
    BlobBumpAllocator other(buffer, sizeof(buffer));
    other.Allocate(1, 1);
    EXPECT_EQ(other.Allocate(20, 16), nullptr);
    EXPECT_EQ(other.GetUsedSize(), 1u);
}
