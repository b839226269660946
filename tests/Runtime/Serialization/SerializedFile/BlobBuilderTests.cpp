#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"

namespace
{
int64_t ReadSlot(const dynamic_array<uint8_t>& blob, size_t position)
{
    int64_t value;
    std::memcpy(&value, blob.data() + position, sizeof(value));
    return value;
}

struct Triple
{
    uint16_t a, b, c;

    void Transfer(BlobBuilder& builder)
    {
        builder.Transfer(a);
        builder.Transfer(b);
        builder.Transfer(c);
    }
};

// A number, padding, then a pointer: the blob keeps the in-memory layout.
struct Holder
{
    int32_t value;
    OffsetPtr<Triple> triple;

    void Transfer(BlobBuilder& builder)
    {
        builder.Transfer(value);
        builder.TransferPointer(triple, 1, 4);
    }
};

struct Chain
{
    float weight;
    OffsetPtr<Chain> next;
    uint32_t count;
    OffsetPtr<int32_t> values;

    void Transfer(BlobBuilder& builder)
    {
        builder.Transfer(weight);
        builder.Transfer(next);
        builder.Transfer(count);
        builder.TransferPointer(values, count, alignof(int32_t));
    }
};

template<class T>
void BuildBlob(T& root, dynamic_array<uint8_t>& blob)
{
    BlobBuilder builder(blob, 0, -2);
    builder.AllocateAligned(sizeof(T), &root, alignof(T));
    root.Transfer(builder);
    builder.PopRegion();
    EXPECT_EQ(builder.GetRegionCount(), 0u);
}
} // namespace

TEST(OffsetPtrSuite, PointsRelativeToItselfAndReaimsCopies)
{
    int32_t target[2] = {5, 6};
    OffsetPtr<int32_t> pointer;
    EXPECT_TRUE(pointer.IsNull());
    EXPECT_EQ(pointer.Get(), nullptr);
    pointer = target;
    EXPECT_EQ(*pointer, 5);
    EXPECT_EQ(pointer[1], 6);
    OffsetPtr<int32_t> copy(pointer);
    EXPECT_EQ(copy.Get(), target);
    EXPECT_NE(copy.GetOffset(), pointer.GetOffset());
    pointer = nullptr;
    EXPECT_EQ(pointer.GetOffset(), 0);
}

TEST(BlobBuilderLayout, OneSlotRootThenAPointeeAlignedToFour)
{
    dynamic_array<uint8_t> blob;
    BlobBuilder builder(blob, 0, -2);
    builder.AllocateAligned(kBlobOffsetSize, nullptr, 8);
    BlobOffsetRecord record;
    builder.TransferOffsetPtr(true, &record, 4);
    builder.AllocateAligned(3 * sizeof(uint16_t), nullptr, 4);
    for (uint16_t value : {uint16_t(1), uint16_t(2), uint16_t(3)})
        builder.WriteValue(&value, sizeof(value));
    builder.PopRegion();

    ASSERT_EQ(blob.size(), 14u);
    EXPECT_EQ(ReadSlot(blob, 0), 8);
    EXPECT_EQ(record.pointerPosition, 0u);
    EXPECT_EQ(record.targetPosition, 8u);
    EXPECT_EQ(record.outputSize, 8u);
    const uint16_t expected[3] = {1, 2, 3};
    EXPECT_EQ(0, std::memcmp(blob.data() + 8, expected, sizeof(expected)));
    // The slot is the in-memory pointer form.
    const OffsetPtr<uint16_t>* pointer = reinterpret_cast<const OffsetPtr<uint16_t>*>(blob.data());
    EXPECT_EQ((*pointer)[2], 3);
}

TEST(BlobBuilderLayout, StructureFieldsKeepTheirOffsetsAndThePaddingIsZero)
{
    Triple triple = {7, 8, 9};
    Holder holder;
    holder.value = 0x11223344;
    holder.triple = &triple;
    dynamic_array<uint8_t> blob;
    BuildBlob(holder, blob);

    ASSERT_EQ(blob.size(), sizeof(Holder) + sizeof(Triple));
    const size_t slot = offsetof(Holder, triple);
    EXPECT_EQ(ReadSlot(blob, slot), static_cast<int64_t>(sizeof(Holder) - slot));
    for (size_t i = sizeof(int32_t); i < slot; ++i)
        EXPECT_EQ(blob[static_cast<uint32_t>(i)], 0) << i;
    const Holder* copy = reinterpret_cast<const Holder*>(blob.data());
    EXPECT_EQ(copy->value, 0x11223344);
    EXPECT_EQ(copy->triple->a, 7);
    EXPECT_EQ(copy->triple->c, 9);
}

TEST(BlobBuilderLayout, PointeesFollowDepthFirstAndNullWritesZero)
{
    int32_t firstValues[3] = {10, 20, 30};
    Chain last = {2.0f, {}, 0, {}};
    Chain first = {1.0f, {}, 3, {}};
    first.next = &last;
    first.values = firstValues;
    dynamic_array<uint8_t> blob;
    BuildBlob(first, blob);

    // first, then last (first's first pointee), then first's values; last's
    // null pointers allocated nothing.
    ASSERT_EQ(blob.size(), 2 * sizeof(Chain) + sizeof(firstValues));
    const Chain* root = reinterpret_cast<const Chain*>(blob.data());
    ASSERT_NE(root->next.Get(), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(root->next.Get()), blob.data() + sizeof(Chain));
    EXPECT_EQ(root->next->weight, 2.0f);
    EXPECT_TRUE(root->next->next.IsNull());
    EXPECT_TRUE(root->next->values.IsNull());
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(root->values.Get()), blob.data() + 2 * sizeof(Chain));
    EXPECT_EQ(root->values[2], 30);
}

TEST(BlobBuilderLayout, NullPointerWritesZeroAndAllocatesNothing)
{
    dynamic_array<uint8_t> blob;
    BlobBuilder builder(blob, 0, -2);
    builder.AllocateAligned(16, nullptr, 8);
    BlobOffsetRecord record;
    builder.TransferOffsetPtr(false, &record, 4);
    EXPECT_EQ(blob.size(), 16u);
    EXPECT_EQ(ReadSlot(blob, 0), 0);
    EXPECT_EQ(record.pointerPosition, kBlobNoTarget);
    EXPECT_EQ(record.targetPosition, kBlobNoTarget);
    EXPECT_EQ(record.outputSize, kBlobNoTarget);
    // Not pending: the next value continues the root region.
    const uint32_t value = 0xABCDEF01;
    builder.WriteValue(&value, sizeof(value));
    EXPECT_EQ(blob.size(), 16u);
    EXPECT_EQ(builder.GetPosition(), 12u);
    EXPECT_EQ(builder.GetRegionCount(), 1u);
}

TEST(BlobBuilderLayout, AlignmentPadsWithZeros)
{
    dynamic_array<uint8_t> blob;
    BlobBuilder builder(blob, 0, -2);
    builder.AllocateAligned(18, nullptr, 1);
    const uint8_t ones[18] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    builder.WriteValue(ones, sizeof(ones));
    builder.AllocateAligned(4, nullptr, 16);
    EXPECT_EQ(builder.GetPosition(), 32u);
    ASSERT_EQ(blob.size(), 36u);
    for (uint32_t i = 18; i < 36; ++i)
        EXPECT_EQ(blob[i], 0) << i;
}

TEST(BlobBuilderLayout, SwapFlagWritesTheOffsetBigEndian)
{
    dynamic_array<uint8_t> blob;
    BlobBuilder builder(blob, kBlobSwapBytes, -2);
    builder.AllocateAligned(kBlobOffsetSize, nullptr, 8);
    builder.TransferOffsetPtr(true, nullptr, 4);
    const uint16_t value = 0x0102;
    builder.WriteValue(&value, sizeof(value));
    ASSERT_EQ(blob.size(), 10u);
    const uint8_t expected[8] = {0, 0, 0, 0, 0, 0, 0, 8};
    EXPECT_EQ(0, std::memcmp(blob.data(), expected, 8));
    // A pending single value got its own region, popped after it.
    EXPECT_EQ(builder.GetRegionCount(), 1u);
    EXPECT_EQ(builder.GetTransferFlags(), kBlobSwapBytes);
}
