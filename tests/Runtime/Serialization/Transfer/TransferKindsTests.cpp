/*
 * Transfers one class with many forms of field, and one with booleans, through the stream kinds
 * and checks that they agree on the layout. StoredObject supplies the builder's tree and the
 * writer's bytes, and the converting reader has to find each field again by that tree. The boolean
 * test replaces the stored bytes by hand-made ones and compares four ways of reading them.
 * INSTANTIATE_TEMPLATE_TRANSFER follows each transfer routine, so a new field must be of a form
 * that every instantiated kind accepts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Runtime/Serialization/Transfer/TransferTestTypes.h"

// Every form of field the kinds know, with its transfer routine instantiated
// for every kind like an engine class (outside the unnamed namespace, as an
// engine class would be).
struct TransferKindsEverything
{
    int32_t number = 0;
    bool flag = false;
    uint8_t small = 0;
    dynamic_array<float> floats;
    CoreString text;
    TestObjectRef reference;
    uint32_t blobSize = 0;
    // One byte more than the five that MakeEverything fills, so the stored count and the capacity
    // differ.
    uint8_t blob[6] = {};
    StreamingInfo stream;
    dynamic_array<std::pair<int32_t, CoreString>> pairs;
    int32_t last = 0;
    // When set only "m_Last" is transferred.
    bool onlyLast = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void TransferKindsEverything::Transfer(TransferFunction& transfer)
{
    if (!onlyLast)
    {
        transfer.Transfer(number, "m_Number");
        transfer.Transfer(flag, "m_Flag");
        transfer.Transfer(small, "m_Small");
        // The bool and the byte take two bytes, so two bytes of padding follow before the array's
        // count.
        transfer.Align();
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(text, "m_Text");
        transfer.Transfer(reference, "m_Reference");
        // The size has to be transferred before the bytes, because a reader fills blobSize here
        // and the next call depends on it.
        transfer.TransferTypelessDataSize(blobSize, "m_Blob", kNoTransferFlags);
        // A stored size above the six bytes of blob asks for 0 bytes instead, so the array is not
        // overrun.
        transfer.TransferTypelessDataBytes(blobSize <= sizeof(blob) ? blobSize : 0, blob);
        transfer.Transfer(stream, "m_Stream");
        transfer.Transfer(pairs, "m_Pairs");
    }
    transfer.Transfer(last, "m_Last");
}

INSTANTIATE_TEMPLATE_TRANSFER(TransferKindsEverything)

namespace
{
// The values differ from the defaults, so a field left unread is noticed. 200 would turn negative
// if read as a signed byte, and the 7 characters of the text and the 5 bytes of the blob both need
// padding. The second pair holds an empty string, which is stored as a count with no characters.
TransferKindsEverything MakeEverything()
{
    TransferKindsEverything value;
    value.number = -5;
    value.flag = true;
    value.small = 200;
    value.floats.push_back(1.5f);
    value.floats.push_back(-2.0f);
    value.text = "seven c";
    value.reference.instanceID = 1234;
    value.blobSize = 5;
    std::memcpy(value.blob, "bytes", 5);
    value.stream.offset = 64;
    value.stream.size = 128;
    value.stream.path = "archive:/x.resS";
    value.pairs.push_back(std::make_pair(1, CoreString("one")));
    value.pairs.push_back(std::make_pair(22, CoreString("")));
    value.last = 0x5A5A;
    return value;
}
} // namespace

TEST(TransferKinds, ConvertingReaderReadsTheBuildersLayoutOfTheWritersBytes)
{
    TransferKindsEverything old = MakeEverything();
    StoredObject data(old, "Everything");
    ASSERT_TRUE(data.written);

    LogCapture log;
    // The first pass reads all fields, the second asks for the last one alone, so that everything
    // before it has to be passed over.
    for (bool onlyLast : {false, true})
    {
        SCOPED_TRACE(onlyLast);
        TransferKindsEverything back;
        back.onlyLast = onlyLast;
        // The type name must be the one the object was stored under, since the default of ReadInto
        // is a different one.
        const size_t end = data.ReadInto(back, 0, "Everything");

        // Skipping every variable field through the stored tree lands on the
        // last one, so the tree describes the writer's bytes exactly.
        EXPECT_EQ(back.last, 0x5A5A);
        // The end position equals the stored size in both passes, so no byte is left over or read
        // twice.
        EXPECT_EQ(end, data.bytes.size());
        if (onlyLast)
            continue;
        EXPECT_EQ(back.number, -5);
        EXPECT_TRUE(back.flag);
        EXPECT_EQ(back.small, 200);
        ASSERT_EQ(back.floats.size(), 2u);
        EXPECT_EQ(back.floats[1], -2.0f);
        EXPECT_STREQ(back.text.c_str(), "seven c");
        EXPECT_EQ(back.reference.instanceID, 1234);
        EXPECT_EQ(back.blobSize, 5u);
        EXPECT_EQ(std::memcmp(back.blob, "bytes", 5), 0);
        EXPECT_EQ(back.stream.offset, 64u);
        EXPECT_EQ(back.stream.size, 128u);
        EXPECT_STREQ(back.stream.path.c_str(), "archive:/x.resS");
        ASSERT_EQ(back.pairs.size(), 2u);
        EXPECT_EQ(back.pairs[0].first, 1);
        EXPECT_STREQ(back.pairs[0].second.c_str(), "one");
        EXPECT_EQ(back.pairs[1].first, 22);
        EXPECT_STREQ(back.pairs[1].second.c_str(), "");
    }
    EXPECT_TRUE(log.Get().empty());

    // The remapper sees the one reference.
    struct Count : ObjectReferenceRemapCallback
    {
        int calls = 0;
        int32_t Remap(int32_t id, TransferMetaFlags) override
        {
            ++calls;
            return id;
        }
    } count;
    ObjectReferenceRemapper remapper(0, false);
    remapper.SetCallback(&count);
    remapper.TransferRoot(old, "Everything");
    // The eleven transferred fields include a single object reference. The integers must not be
    // taken for references, though they have the same C++ type as an instance id.
    EXPECT_EQ(count.calls, 1);
}

// A stored bool is true for every byte but 0, in every reader: the byte is
// never copied into a bool as it is.
struct TransferKindsFlags
{
    bool flag = false;
    dynamic_array<bool> flags;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(flags, "m_Flags");
    }
};

INSTANTIATE_TEMPLATE_TRANSFER(TransferKindsFlags)

namespace
{
// The byte a bool holds, seen without reading it as a bool.
uint8_t StoredByte(const bool& value)
{
    uint8_t byte;
    std::memcpy(&byte, &value, 1);
    return byte;
}

// The layout of TransferKindsFlags with `byte` in every bool, the count of
// two in the byte order asked for.
dynamic_array<uint8_t> FlagBytes(uint8_t byte, bool bigEndian)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The count 2 is the bytes 2 0 0 0 in little-endian order and 0 0 0 2 in big-endian order. The
    // whole layout is 10 bytes: the flag, three of padding, four of count and two elements.
    const uint8_t count[4] = {uint8_t(bigEndian ? 0 : 2), 0, 0, uint8_t(bigEndian ? 2 : 0)};
    for (uint8_t b : {byte, uint8_t(0), uint8_t(0), uint8_t(0), count[0], count[1], count[2], count[3], byte, byte})
        bytes.push_back(b);
    return bytes;
}

// The bytes are taken by value so that a caller can pass the temporary from FlagBytes and the
// backend still has an array that lives through the read.
template<class Reader>
void ReadFlagsBinary(dynamic_array<uint8_t> bytes, TransferKindsFlags& out)
{
    MemoryCacheReader backend(bytes);
    Reader reader;
    reader.GetCachedReader().InitRead(backend, 0, bytes.size());
    reader.TransferRoot(out, "Flags");
}
} // namespace

TEST(TransferKinds, StoredBoolsReadAsByteNotZeroInEveryReader)
{
    // Two elements are needed so that the stored size matches FlagBytes. The tree made here serves
    // all the type tree readings below, whatever bytes are put in its place.
    TransferKindsFlags shape;
    shape.flags.push_back(true);
    shape.flags.push_back(true);
    StoredObject stored(shape, "Flags");
    ASSERT_TRUE(stored.written);
    ASSERT_EQ(stored.bytes.size(), FlagBytes(1, false).size());

    // 0 and 1 are the normal forms; 2 and 0xFF must both come out as exactly 1, not merely as
    // something that tests true.
    for (uint8_t byte : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(0xFF)})
    {
        const uint8_t expected = byte != 0 ? 1 : 0;
        struct Reading
        {
            const char* reader;
            std::function<void(TransferKindsFlags&)> read;
        };
        const Reading readings[] = {
            {"native",
             [&](TransferKindsFlags& out) { ReadFlagsBinary<BinaryStreamReader>(FlagBytes(byte, false), out); }},
            {"swapped",
             [&](TransferKindsFlags& out) { ReadFlagsBinary<BinaryStreamReaderSwapped>(FlagBytes(byte, true), out); }},
            {"type tree",
             [&](TransferKindsFlags& out)
             {
                 // Replaces the data but keeps the tree, which describes types and not byte order.
                 // The next reading uses the same tree with swapped bytes and the matching flag.
                 stored.bytes = FlagBytes(byte, false);
                 stored.ReadInto(out, 0, "Flags");
             }},
            {"type tree, swapped",
             [&](TransferKindsFlags& out)
             {
                 stored.bytes = FlagBytes(byte, true);
                 stored.ReadInto(out, kTransferSwapBytes, "Flags");
             }},
        };
        for (const Reading& reading : readings)
        {
            SCOPED_TRACE(testing::Message() << reading.reader << ", byte " << int(byte));
            TransferKindsFlags back;
            reading.read(back);
            EXPECT_EQ(StoredByte(back.flag), expected);
            ASSERT_EQ(back.flags.size(), 2u);
            EXPECT_EQ(StoredByte(back.flags[0]), expected);
            EXPECT_EQ(StoredByte(back.flags[1]), expected);
        }
    }
}
