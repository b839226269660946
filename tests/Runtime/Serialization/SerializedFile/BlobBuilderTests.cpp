/*
 * Checks how BlobBuilder flattens a record, and what its OffsetPtr members reach, into one byte
 * array that can be read in place by casting its start to the record type. This works because an
 * OffsetPtr holds a distance from its own address. The records below describe their fields in a
 * templated Transfer, which both the builder and BlobSizer walk. Build runs the builder, and the
 * tests then compare bytes, slots and sizes with what sizeof and offsetof give in memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"
#include "Runtime/Serialization/SerializedFile/BlobSizer.h"

namespace
{
// Copies the bytes out instead of casting, so the position needs no particular alignment. The
// result is relative to the slot itself, not to the start of the blob.
int64_t ReadSlot(const dynamic_array<uint8_t>& blob, size_t position)
{
    int64_t value;
    std::memcpy(&value, blob.data() + position, sizeof(value));
    return value;
}

struct Triple
{
    uint16_t a = 0, b = 0, c = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

// A number, padding, then a pointer: the blob keeps the in-memory layout.
struct Holder
{
    int32_t value = 0;
    OffsetPtr<Triple> triple;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The calls follow the declaration order. The blob is later read through the struct's own
        // layout, so a field visited out of turn would land at the wrong offset.
        transfer.Transfer(value, "value");
        transfer.Transfer(triple, "triple");
    }
};

// A single pointer and two counted arrays, the second of bytes.
struct Chain
{
    float weight = 0.0f;
    OffsetPtr<Chain> next;
    uint32_t count = 0;
    OffsetPtr<int32_t> values;
    bool flag = false;
    uint32_t byteCount = 0;
    OffsetPtr<uint8_t> bytes;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight, "weight");
        transfer.Transfer(next, "next");
        // An array pointer travels together with its count, since the pointer alone does not tell
        // how many elements to copy.
        transfer.TransferArray(count, values);
        transfer.Transfer(flag, "flag");
        transfer.TransferArray(byteCount, bytes);
    }
};

// Two arrays sharing one count, then a nested record.
struct Shared
{
    uint32_t count = 0;
    OffsetPtr<float> first;
    OffsetPtr<float> second;
    Triple inner;
    bool last = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferArray(count, first);
        // The same count is passed a second time because both arrays have its length; it still
        // takes up one place in the layout.
        transfer.TransferArray(count, second);
        transfer.Transfer(inner, "inner");
        transfer.Transfer(last, "last");
    }
};

template<class T>
dynamic_array<uint8_t> Build(T& root, uint32_t flags = 0, bool merge = false)
{
    dynamic_array<uint8_t> blob;
    // Platform 19 gives 8-byte slots, as the options test shows, which lets the tests cast an
    // unswapped blob to the host's structs. Duplicate elimination has to be chosen before
    // BuildRoot does the work.
    BlobBuilder builder(blob, flags, 19);
    builder.SetEliminateDuplicates(merge);
    builder.BuildRoot(root);
    return blob;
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
    // The copy sits at another address, so copying has to compute a new distance to reach the same
    // target. Null is stored as distance 0.
    OffsetPtr<int32_t> copy(pointer);
    EXPECT_EQ(copy.Get(), target);
    EXPECT_NE(copy.GetOffset(), pointer.GetOffset());
    pointer = nullptr;
    EXPECT_EQ(pointer.GetOffset(), 0);
}

// A target before its field gives a negative distance; a byte copy of both
// keeps the distance and still resolves.
TEST(OffsetPtrSuite, NegativeDistanceSurvivesAByteCopyWithItsTarget)
{
    struct Block
    {
        int32_t target = 41;
        int32_t pad = 0;
        OffsetPtr<int32_t> pointer;
    };
    Block block;
    block.pointer = &block.target;
    EXPECT_LT(block.pointer.GetOffset(), 0);
    std::vector<Block> moved(1);
    // A raw byte copy bypasses OffsetPtr's copy constructor, which would aim the new pointer at
    // the old block. The distance stays the same and now leads to the target inside the moved
    // block.
    std::memcpy(static_cast<void*>(moved.data()), &block, sizeof(block));
    EXPECT_EQ(moved[0].pointer.GetOffset(), block.pointer.GetOffset());
    EXPECT_EQ(*moved[0].pointer, 41);
}

TEST(BlobBuilderOptionsSuite, PointerWidthAndSwapFollowTheTargetAndFlags)
{
    struct Case
    {
        uint32_t flags;
        int platform;
        uint32_t width;
        bool swap;
    };
    // Swapping comes from the flag: the last row sets a different bit and must give the same
    // result as platform 19 without flags.
    const Case cases[] = {{0, -2, 4, false},    {0, 19, 8, false}, {0, 24, 8, false},
                          {0, 25, 8, false},    {0, 20, 4, false}, {kBlobSwapBytes, 5, 4, true},
                          {0x100, 19, 8, false}};
    for (const Case& c : cases)
    {
        const BlobBuilderOptions options = MakeBlobBuilderOptions(c.flags, c.platform);
        EXPECT_EQ(options.pointerWidth, c.width) << c.platform;
        EXPECT_EQ(options.swapBytes, c.swap) << c.flags;
        EXPECT_FALSE(options.eliminateDuplicates);
    }
}

TEST(BlobBuilderLayout, FieldsKeepTheirOffsetsAndThePaddingIsZero)
{
    Triple triple{7, 8, 9};
    Holder holder;
    holder.value = 0x11223344;
    holder.triple = &triple;
    const dynamic_array<uint8_t> blob = Build(holder);

    ASSERT_EQ(blob.size(), sizeof(Holder) + sizeof(Triple));
    const size_t slot = offsetof(Holder, triple);
    // The Triple follows directly after the Holder, so the distance is the record's size less the
    // slot's own offset. With a 16-byte Holder and the slot at 8, that is 8.
    EXPECT_EQ(ReadSlot(blob, slot), static_cast<int64_t>(sizeof(Holder) - slot));
    for (size_t i = sizeof(int32_t); i < slot; ++i)
        EXPECT_EQ(blob[static_cast<uint32_t>(i)], 0) << i;
    const Holder* copy = reinterpret_cast<const Holder*>(blob.data());
    EXPECT_EQ(copy->value, 0x11223344);
    EXPECT_EQ(copy->triple->a, 7);
    EXPECT_EQ(copy->triple->c, 9);
}

TEST(BlobBuilderLayout, TargetsFollowDepthFirstAlignedAndNullAppendsNothing)
{
    int32_t firstValues[3] = {10, 20, 30};
    uint8_t firstBytes[1] = {0xAB};
    Chain last;
    last.weight = 2.0f;
    Chain first;
    first.weight = 1.0f;
    first.next = &last;
    first.count = 3;
    first.values = firstValues;
    first.byteCount = 1;
    first.bytes = firstBytes;
    // A stale count with a null pointer and a pointer with count 0 both
    // write 0.
    int32_t unused = 5;
    last.count = 0;
    last.values = &unused;
    const dynamic_array<uint8_t> blob = Build(first);

    // first, then last (first's first target, with no targets of its own),
    // then first's values, then its byte.
    const size_t valuesAt = 2 * sizeof(Chain);
    // With a 48-byte Chain, last lies at 48, the three integers at 96 and the single byte at 108,
    // for 109 bytes in total.
    ASSERT_EQ(blob.size(), valuesAt + sizeof(firstValues) + 1);
    const Chain* root = reinterpret_cast<const Chain*>(blob.data());
    ASSERT_NE(root->next.Get(), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(root->next.Get()), blob.data() + sizeof(Chain));
    EXPECT_EQ(root->next->weight, 2.0f);
    EXPECT_TRUE(root->next->next.IsNull());
    // last.values pointed at a real integer, but its count of 0 turns the slot into null and adds
    // no bytes.
    EXPECT_TRUE(root->next->values.IsNull());
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(root->values.Get()), blob.data() + valuesAt);
    EXPECT_EQ(root->values[2], 30);
    EXPECT_EQ(root->bytes[0], 0xAB);
}

// Targets allocated far apart in memory land next to each other.
TEST(BlobBuilderLayout, TargetsFromDistantAllocationsResolveInTheBlob)
{
    std::unique_ptr<int32_t[]> far(new int32_t[1 << 21]);
    far[(1 << 21) - 1] = 77;
    Chain root;
    root.count = 1;
    // The root is a local variable and its target the final element of an 8 MiB heap array. The
    // blob takes just the one counted element, so the distance in memory has no influence on the
    // slot.
    root.values = &far[(1 << 21) - 1];
    const dynamic_array<uint8_t> blob = Build(root);
    ASSERT_EQ(blob.size(), sizeof(Chain) + 4);
    EXPECT_EQ(reinterpret_cast<const Chain*>(blob.data())->values[0], 77);
}

TEST(BlobBuilderLayout, SwappedBlobHoldsEveryValueCountAndSlotReversed)
{
    int32_t values[1] = {0x01020304};
    Chain root;
    root.weight = 1.0f;
    root.count = 1;
    root.values = values;
    const dynamic_array<uint8_t> blob = Build(root, kBlobSwapBytes);
    ASSERT_EQ(blob.size(), sizeof(Chain) + 4);
    // 1.0f is 0x3F800000, shown here with its high byte first. The value array uses four different
    // bytes so that a wrong order cannot pass unnoticed.
    const uint8_t weight[4] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(blob.data() + offsetof(Chain, weight), weight, 4));
    const uint8_t count[4] = {0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(blob.data() + offsetof(Chain, count), count, 4));
    const uint8_t value[4] = {1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(blob.data() + sizeof(Chain), value, 4));
    // The slot is still eight bytes wide and is reversed like any other value, so it is swapped
    // back before comparing. The null slot needs no such step, as zero reads the same both ways.
    EXPECT_EQ(__builtin_bswap64(uint64_t(ReadSlot(blob, offsetof(Chain, values)))),
              uint64_t(sizeof(Chain) - offsetof(Chain, values)));
    EXPECT_EQ(ReadSlot(blob, offsetof(Chain, next)), 0);
}

TEST(BlobBuilderLayout, DuplicateEliminationAimsAnEqualArrayAtTheEarlierRun)
{
    float a[2] = {1.0f, 2.0f};
    float b[2] = {1.0f, 2.0f};
    Shared root;
    root.count = 2;
    root.first = a;
    root.second = b;
    const dynamic_array<uint8_t> kept = Build(root);
    EXPECT_EQ(kept.size(), sizeof(Shared) + 2 * sizeof(a));
    // The two arrays are separate in memory but equal in content, so one 8-byte run serves both.
    // The slots hold different distances, as each counts from its own address to that run.
    const dynamic_array<uint8_t> merged = Build(root, 0, true);
    ASSERT_EQ(merged.size(), sizeof(Shared) + sizeof(a));
    const Shared* copy = reinterpret_cast<const Shared*>(merged.data());
    EXPECT_EQ(copy->first.Get(), copy->second.Get());
    EXPECT_EQ(copy->second[1], 2.0f);
}

// The size pass walks the fields and arrives at the record's memory size;
// 4-byte pointers give the smaller layout of such a target.
TEST(BlobSizerSuite, SizeEqualsTheMemorySizeAndFollowsThePointerWidth)
{
    EXPECT_EQ(BlobSizer::SizeOf<Triple>(), sizeof(Triple));
    EXPECT_EQ(BlobSizer::SizeOf<Holder>(), sizeof(Holder));
    EXPECT_EQ(BlobSizer::SizeOf<Chain>(), sizeof(Chain));
    EXPECT_EQ(BlobSizer::SizeOf<Shared>(), sizeof(Shared));
    // With 4-byte slots Holder is 4 + 4 = 8. Chain is 16 bytes up to the flag, which is padded to
    // 20, then a count and a slot make 28. Shared is 12 + 6 + 1 = 19, rounded up to 20, with its
    // count included once.
    EXPECT_EQ(BlobSizer::SizeOf<Holder>(4), 8u);
    EXPECT_EQ(BlobSizer::SizeOf<Chain>(4), 28u);
    EXPECT_EQ(BlobSizer::SizeOf<Shared>(4), 20u);
}
