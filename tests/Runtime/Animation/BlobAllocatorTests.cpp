#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

TEST(ChainedBlobAllocator, ReservedChunkTakesTheBlobAndAlignsEachRequest)
{
    ChainedBlobAllocator arena;
    ASSERT_TRUE(arena.Reserve(100));
    EXPECT_EQ(arena.GetChunkCount(), 1u);
    uint8_t* byte = static_cast<uint8_t*>(arena.Allocate(1, 1));
    void* slot = arena.Allocate(16, 16);
    void* word = arena.Allocate(4, 4);
    ASSERT_NE(byte, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(byte) % 16, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(slot), byte + 16);
    EXPECT_EQ(static_cast<uint8_t*>(word), byte + 32);
    EXPECT_EQ(arena.GetChunkCount(), 1u);
    EXPECT_TRUE(arena.Contains(word));
    EXPECT_EQ(arena.GetUsedSize(), 36u);
}

TEST(ChainedBlobAllocator, ChunksGrowOnDemandAndReserveMakesItsChunkCurrent)
{
    ChainedBlobAllocator arena;
    float* first = static_cast<float*>(arena.Allocate(32, 4));
    ASSERT_NE(first, nullptr);
    *first = 5.0f;
    // The default chunk is 4096 bytes: the rest of it is used first.
    EXPECT_EQ(static_cast<uint8_t*>(arena.Allocate(4000, 16)), reinterpret_cast<uint8_t*>(first) + 32);
    EXPECT_EQ(arena.GetChunkCount(), 1u);
    // A request past the chunk's end gets a new chunk; earlier memory stays.
    void* second = arena.Allocate(100, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 16, 0u);
    EXPECT_EQ(arena.GetChunkCount(), 2u);
    EXPECT_EQ(*first, 5.0f);
    // A request larger than the default chunk gets a chunk of its own size.
    EXPECT_NE(arena.Allocate(10000, 4), nullptr);
    EXPECT_EQ(arena.GetChunkCount(), 3u);
    // A reserved chunk of exactly the asked size (rounded to 16) becomes
    // current: it holds what is allocated next, the old one's rest unused.
    ASSERT_TRUE(arena.Reserve(40));
    EXPECT_EQ(arena.GetChunkCount(), 4u);
    uint8_t* a = static_cast<uint8_t*>(arena.Allocate(24, 4));
    uint8_t* b = static_cast<uint8_t*>(arena.Allocate(24, 4));
    EXPECT_EQ(b, a + 24);
    EXPECT_EQ(arena.GetChunkCount(), 4u);
    EXPECT_NE(arena.Allocate(1, 1), nullptr);
    EXPECT_EQ(arena.GetChunkCount(), 5u);
    EXPECT_TRUE(arena.Reserve(0));
    EXPECT_EQ(arena.GetChunkCount(), 5u);
    arena.Release();
    EXPECT_EQ(arena.GetChunkCount(), 0u);
    EXPECT_FALSE(arena.Contains(first));
}

TEST(ChainedBlobAllocator, ReserveIfEmptyReservesOnceAndDeallocateKeepsMemory)
{
    ChainedBlobAllocator arena(kMemAnimation, 256);
    ASSERT_TRUE(arena.ReserveIfEmpty(10));
    ASSERT_TRUE(arena.ReserveIfEmpty(5000));
    EXPECT_EQ(arena.GetChunkCount(), 1u);
    int32_t* value = static_cast<int32_t*>(arena.Allocate(256, 16));
    ASSERT_NE(value, nullptr);
    *value = 7;
    BlobAllocator& asInterface = arena;
    asInterface.Deallocate(value);
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(arena.GetChunkCount(), 1u);
    // Allocations are zeroed and constructed elements hold their defaults.
    struct Defaults
    {
        int32_t a = 3;
        float b = 1.5f;
    };
    Defaults* defaults = asInterface.Construct<Defaults>(2);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults[1].a, 3);
    EXPECT_EQ(asInterface.Construct<Defaults>(0), nullptr);
}

TEST(LinearBlobAllocator, FailsWithoutChangeWhenTheAlignedRequestPassesTheEnd)
{
    alignas(16) uint8_t buffer[32];
    LinearBlobAllocator linear(buffer, sizeof(buffer));
    EXPECT_EQ(linear.Allocate(3, 1), buffer);
    EXPECT_EQ(linear.Allocate(16, 16), buffer + 16);
    EXPECT_EQ(linear.Allocate(1, 1), nullptr);
    EXPECT_EQ(linear.GetUsedSize(), 32u);
    LinearBlobAllocator other(buffer, sizeof(buffer));
    other.Allocate(1, 1);
    EXPECT_EQ(other.Allocate(20, 16), nullptr);
    EXPECT_EQ(other.GetUsedSize(), 1u);
    // Through the interface a full buffer gives no record.
    BlobAllocator& asInterface = other;
    EXPECT_EQ(asInterface.Construct<uint32_t>(100), nullptr);
    EXPECT_NE(asInterface.Construct<uint32_t>(2), nullptr);
}
