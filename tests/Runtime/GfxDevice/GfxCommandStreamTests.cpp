// The device command stream's format: units shared by writer and reader,
// their placement at the end of the ring, the payload forms and their
// choice, and a payload larger than the ring passing through it.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Internal/GfxCommandStream.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"

namespace
{
// The i * 7 part alone repeats every 256 bytes. Adding i >> 8 shifts each following 256-byte
// stretch by one, so data misplaced by a whole 4096-byte chunk differs by 16 in each byte and a
// comparison notices it.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

// Looks into the stream's memory directly and leaves the read position alone. The offset counts
// bytes from the start of the buffer.
uint32_t WordAt(const CrossThreadStreamBuffer& stream, uint32_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(stream.GetWriteBuffer()) + offset, 4);
    return word;
}

// Every unit type comes back byte for byte, at the same position on both
// sides, even when an 8-byte pointer sits on a 4-byte boundary.
template<class T>
class GfxCommandStreamUnit : public ::testing::Test
{
};
using UnitTypes =
    ::testing::Types<GfxUnitClear, GfxUnitInt, GfxUnitTwoInts, GfxUnitFloat2, GfxUnitPointer, GfxUnitMatrix,
                     GfxUnitRect, GfxUnitTextures, GfxUnitTextureParams, GfxUnitBufferCreate, GfxUnitBufferUpdate,
                     GfxUnitBufferWrite, GfxUnitDrawBuffers, GfxUnitVertexStream, GfxUnitSurfaceFlags,
                     GfxUnitRenderTargets, GfxUnitSurfacePair, GfxUnitUpload2D, GfxUnitUploadSub2D, GfxUnitUploadCube,
                     GfxUnitUpload3D, GfxUnitUploadCubeArray, GfxUnitPresent, GfxUnitName, GfxUnitRunOnWorker>;
// Each test of the suite runs once per listed type, so a new unit type is covered by adding it to
// the list.
TYPED_TEST_SUITE(GfxCommandStreamUnit, UnitTypes);

TYPED_TEST(GfxCommandStreamUnit, RoundTripsAtTheSamePositionOnBothSides)
{
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeGrowing, 0, kMemGfxThread);
    TypeParam written;
    std::vector<uint8_t> bytes = Pattern(sizeof(TypeParam), 3);
    // Setting the raw bytes also gives any padding a known value, which the memcmp over the whole
    // unit relies on.
    std::memcpy(static_cast<void*>(&written), bytes.data(), sizeof(TypeParam));
    // An odd number of words first, so 8-byte members land off their natural alignment.
    WriteGfxCommandId(stream, kGfxCmdInvalidateState);
    WriteGfxUnit(stream, written);
    WriteGfxCommandId(stream, kGfxCmdFlush);
    stream.SubmitData();
    // Two 4-byte ids and the bare size of the unit: nothing is inserted to align its 8-byte
    // members.
    EXPECT_EQ(stream.GetWritePosition(), 8u + sizeof(TypeParam));

    uint32_t id = 0;
    TypeParam read;
    ASSERT_TRUE(ReadGfxUnit(stream, id));
    ASSERT_TRUE(ReadGfxUnit(stream, read));
    EXPECT_EQ(std::memcmp(&read, bytes.data(), sizeof(TypeParam)), 0);
    // The reader has passed one id and the unit. Both sides must advance by the same amount, or
    // the next id would be read from the wrong place.
    EXPECT_EQ(stream.GetReadPosition(), 4u + sizeof(TypeParam));
    ASSERT_TRUE(ReadGfxUnit(stream, id));
    EXPECT_EQ(id, static_cast<uint32_t>(kGfxCmdFlush));
    EXPECT_EQ(stream.GetReadPosition(), stream.GetWritePosition());
}

// The range holds 181 numbers and 161 of them are commands, leaving 20 gaps. Seven gaps are
// checked by number, together with 0 and the neighbours just outside the range, 10000 and 10182.
TEST(GfxCommandStream, TheTableHoldsItsIdsAndNoOthers)
{
    int32_t known = 0;
    for (uint32_t id = 10001; id <= 10181; ++id)
        known += IsGfxCommandKnown(id) ? 1 : 0;
    EXPECT_EQ(known, 161);
    for (uint32_t id : {10043u, 10111u, 10119u, 10126u, 10132u, 10140u, 10166u, 10000u, 10182u, 0u})
        EXPECT_FALSE(IsGfxCommandKnown(id)) << id;
    EXPECT_TRUE(IsGfxCommandKnown(kGfxCmdRunOnWorker));
}

// A unit that exactly reaches the end of the ring stays in place; one byte
// more and both sides start it at offset 0.
TEST(GfxCommandStream, UnitAtTheRingEndStaysOrWrapsOnBothSides)
{
    struct Case
    {
        uint32_t second;
        uint32_t expectedOffset;
    };
    // After 72 bytes, a unit of 56 ends at 128 and stays at offset 72. One of 57 would end at 129,
    // so it moves to offset 0.
    for (const Case& c : {Case{56, 72}, Case{57, 0}})
    {
        SCOPED_TRACE(c.second);
        CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, 128, kMemGfxThread);
        std::vector<uint8_t> first = Pattern(72, 1), second = Pattern(c.second, 9);
        WriteGfxBytesUnit(stream, first.data(), 72);
        stream.SubmitData();
        ASSERT_NE(ReadGfxBytesUnit(stream, 72), nullptr);
        // Gives the first 72 bytes back to the writer. The wrapped unit is placed over them, and
        // in this single-threaded test nobody else could free the space later.
        stream.ReleaseReadData();

        WriteGfxBytesUnit(stream, second.data(), c.second);
        stream.SubmitData();
        // The write offset lies behind the unit, whose size is rounded up to 4, so 57 counts as
        // 60. Subtracting the rounded size gives the unit's start.
        EXPECT_EQ(stream.GetWriteOffset() - ((c.second + 3) & ~3u), c.expectedOffset);
        const uint8_t* read = static_cast<const uint8_t*>(ReadGfxBytesUnit(stream, c.second));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read - static_cast<const uint8_t*>(stream.GetReadBuffer()), static_cast<ptrdiff_t>(c.expectedOffset));
        EXPECT_EQ(std::memcmp(read, second.data(), c.second), 0);
        // Holds after a wrap only if the reader skips the same unused bytes at the ring's end as
        // the writer did.
        EXPECT_EQ(stream.GetReadPosition(), stream.GetWritePosition());
    }
}

// A command id and its unit written in one go lie where an id and a unit
// written one by one would: together while both fit before the ring's end,
// the unit alone at offset 0 when only the id fits, both there when neither
// does; the reader, taking them one by one, finds both.
TEST(GfxCommandStream, CommandWithItsUnitLiesAsTwoUnitsWouldAtTheRingEnd)
{
    const GfxUnitRect rect{1.0f, 2.0f, 640.0f, 480.0f};
    // The id takes 4 bytes and the rectangle 16. From 100 and 108 both fit, the latter ending
    // exactly at 128. From 112 and 124 only the id fits, as 112 + 20 = 132. From 128 nothing fits.
    for (uint32_t first : {100u, 108u, 112u, 124u, 128u})
    {
        SCOPED_TRACE(first);
        CrossThreadStreamBuffer together(CrossThreadStreamBuffer::kModeRing, 128, kMemGfxThread);
        CrossThreadStreamBuffer apart(CrossThreadStreamBuffer::kModeRing, 128, kMemGfxThread);
        const std::vector<uint8_t> filler = Pattern(first, 5);
        for (CrossThreadStreamBuffer* stream : {&together, &apart})
        {
            // Bytes that neither write touches must be equal in both rings, because the whole 128
            // bytes are compared below.
            std::memset(stream->GetWriteBuffer(), 0, 128);
            WriteGfxBytesUnit(*stream, filler.data(), first);
            stream->SubmitData();
            ASSERT_NE(ReadGfxBytesUnit(*stream, first), nullptr);
            stream->ReleaseReadData();
        }
        WriteGfxCommand(together, kGfxCmdSetViewport, rect);
        WriteGfxCommandId(apart, kGfxCmdSetViewport);
        WriteGfxUnit(apart, rect);
        EXPECT_EQ(together.GetWritePosition(), apart.GetWritePosition());
        EXPECT_EQ(std::memcmp(together.GetWriteBuffer(), apart.GetWriteBuffer(), 128), 0);

        // Only this ring is submitted, since the other serves for comparison and is not read
        // again.
        together.SubmitData();
        uint32_t id = 0;
        GfxUnitRect read{};
        ASSERT_TRUE(ReadGfxUnit(together, id));
        ASSERT_TRUE(ReadGfxUnit(together, read));
        EXPECT_EQ(id, static_cast<uint32_t>(kGfxCmdSetViewport));
        EXPECT_EQ(std::memcmp(&read, &rect, sizeof(rect)), 0);
        EXPECT_EQ(together.GetReadPosition(), together.GetWritePosition());
    }
}

// 4097 bytes travel as {4097}{4096 bytes}{1234}{1 byte padded to 4}{1234}.
TEST(GfxCommandStream, ChunkedPayloadLayout)
{
    CrossThreadStreamBuffer stream(CrossThreadStreamBuffer::kModeRing, 65536, kMemGfxThread);
    std::vector<uint8_t> payload = Pattern(4097, 5);
    WriteGfxPayload(stream, payload.data(), 4097, false);
    EXPECT_EQ(stream.GetWriteOffset(), 4u + 4096u + 4u + 4u + 4u);
    EXPECT_EQ(WordAt(stream, 0), 4097u);
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(stream.GetWriteBuffer()) + 4, payload.data(), 4096), 0);
    EXPECT_EQ(WordAt(stream, 4100), 1234u);
    // Just the first byte of the word belongs to the payload; the three bytes that pad it are not
    // checked.
    EXPECT_EQ(WordAt(stream, 4104) & 0xFFu, payload[4096]);
    EXPECT_EQ(WordAt(stream, 4108), 1234u);
    EXPECT_EQ(stream.GetPublishedWritePosition(), stream.GetWritePosition()) << "every chunk is published";

    // Receives the joined payload of the chunked form. It has to outlive the use of the returned
    // pointer, because the ring space behind the chunks is already released when the call returns.
    dynamic_array<uint8_t> chunks;
    const uint8_t* read = static_cast<const uint8_t*>(ReadGfxPayload(stream, 4097, false, chunks));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read, payload.data(), 4097), 0);
    EXPECT_EQ(stream.GetPublishedReadPosition(), stream.GetReadPosition()) << "every chunk is released";
}

// A hand-over wins even for size 0. Otherwise an empty payload takes no form, the growing and
// read-only streams carry the bytes inline, a ring splits them, and a block stream does either,
// depending on the size.
TEST(GfxCommandStream, PayloadFormFollowsCarrierSizeAndHandOver)
{
    CrossThreadStreamBuffer ring(CrossThreadStreamBuffer::kModeRing, 65536, kMemGfxThread);
    CrossThreadStreamBuffer list(CrossThreadStreamBuffer::kModeGrowing, 0, kMemGfxThread);
    CrossThreadStreamBuffer blocks(CrossThreadStreamBuffer::kModeBlocks, 8192, kMemGfxThread);
    // A display list replays through a read-only view of its bytes.
    static const uint8_t recorded[4] = {};
    CrossThreadStreamBuffer replay;
    replay.CreateReadOnly(recorded, sizeof(recorded));
    struct Case
    {
        CrossThreadStreamBuffer* stream;
        uint32_t size;
        bool handOver;
        // Asks for chunks even where inline would fit, as the 16-byte case in the block stream
        // shows.
        bool alwaysChunked;
        GfxPayloadForm form;
    };
    const Case cases[] = {
        {&ring, 0, false, false, kGfxPayloadNone},     // a zero-size upload writes nothing...
        {&ring, 0, true, false, kGfxPayloadPointer},   // ...unless the data is handed over
        {&ring, 1, false, false, kGfxPayloadChunked},  // the ring has no block size
        {&ring, 100, true, false, kGfxPayloadPointer}, // handed over
        {&list, 1 << 20, false, false, kGfxPayloadInline}, {&replay, 1 << 20, false, false, kGfxPayloadInline},
        {&blocks, 4096, false, false, kGfxPayloadInline}, // exactly half a block
        {&blocks, 4097, false, false, kGfxPayloadChunked}, {&blocks, 16, false, true, kGfxPayloadChunked},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseGfxPayloadForm(*c.stream, c.size, c.handOver, c.alwaysChunked), c.form)
            << c.stream->GetMode() << " " << c.size;

    // The pointer form carries the address only; inline carries the bytes.
    uint8_t data[3] = {7, 8, 9};
    WriteGfxPayload(ring, data, 0, false);
    // Nothing at all is written, not even a length word, so a reader has to know from the size
    // that no payload follows.
    EXPECT_EQ(ring.GetWritePosition(), 0u);
    WriteGfxPayload(ring, data, 0, true);
    EXPECT_EQ(ring.GetWritePosition(), static_cast<uint32_t>(sizeof(GfxUnitPointer)));
    ring.SubmitData();
    dynamic_array<uint8_t> chunks;
    // The very address comes back, not a copy, so the sender's data must stay alive until the
    // reader is done with it.
    EXPECT_EQ(ReadGfxPayload(ring, 0, true, chunks), data);
    WriteGfxPayload(list, data, 3, false);
    // Three bytes are padded to 4, which keeps the next unit on a word boundary.
    EXPECT_EQ(list.GetWritePosition(), 4u);
    const uint8_t* inlined = static_cast<const uint8_t*>(ReadGfxPayload(list, 3, false, chunks));
    ASSERT_NE(inlined, nullptr);
    EXPECT_EQ(std::memcmp(inlined, data, 3), 0);
}

TEST(GfxCommandStream, UnitsLargerThanTheRingAreRefused)
{
    CrossThreadStreamBuffer ring(CrossThreadStreamBuffer::kModeRing, 4096, kMemGfxThread);
    // The reserved tail is taken off the largest unit size: 4096 - 64 = 4032 bytes still fit, 4033
    // don't. A growing stream has no such limit at 64 MB.
    ring.SetReservedTail(64);
    EXPECT_TRUE(GfxUnitFitsStream(ring, 4096 - 64));
    EXPECT_FALSE(GfxUnitFitsStream(ring, 4096 - 63));
    CrossThreadStreamBuffer list(CrossThreadStreamBuffer::kModeGrowing, 0, kMemGfxThread);
    EXPECT_TRUE(GfxUnitFitsStream(list, 1u << 26));
}

// A payload of 20 MB passes through an 8 MB ring while a reader consumes it;
// positions that start just before 2^32 wrap on the way.
TEST(GfxCommandStreamThread, PayloadLargerThanTheRingPassesThroughIt)
{
    // The second start lies 4096 bytes before 2^32, so the position wraps early in the payload.
    for (uint32_t start : {0u, 0xFFFFF000u})
    {
        SCOPED_TRACE(start);
        CrossThreadStreamBuffer ring(CrossThreadStreamBuffer::kModeRing, kGfxStreamSize, kMemGfxThread);
        // The position is set before the reader thread exists, so both sides start from the same
        // value.
        ring.SetStreamPosition(start);
        const std::vector<uint8_t> payload = Pattern(20u << 20, 11);
        std::vector<uint8_t> received;
        // The writer can't finish alone, as the payload is larger than the ring: it needs a reader
        // that frees space while it writes. The reads follow the order of the writes: id, payload,
        // id.
        std::thread reader(
            [&]
            {
                uint32_t id = 0;
                ReadGfxUnit(ring, id);
                dynamic_array<uint8_t> chunks;
                const uint8_t* data = static_cast<const uint8_t*>(
                    ReadGfxPayload(ring, static_cast<uint32_t>(payload.size()), false, chunks));
                // On a failed read `received` stays empty, and the comparison after the join
                // reports it.
                if (data != nullptr)
                    received.assign(data, data + payload.size());
                ReadGfxUnit(ring, id);
                ring.ReleaseReadData();
            });
        WriteGfxCommandId(ring, kGfxCmdUploadTexture2D);
        WriteGfxPayload(ring, payload.data(), static_cast<uint32_t>(payload.size()), false);
        WriteGfxCommandId(ring, kGfxCmdFlush);
        // Publishes the last id. The reader waits for it, so without this call the join would not
        // return.
        ring.SubmitData();
        reader.join();
        // Compared inside EXPECT_TRUE, so a failure does not print two 20 MB vectors.
        EXPECT_TRUE(received == payload);
        EXPECT_EQ(ring.GetReadPosition(), ring.GetWritePosition());
        // The unsigned subtraction gives the right distance even when the position has passed
        // 2^32. The two ids account for the 8 bytes. It is a lower bound, because bytes skipped at
        // the ring's end add to the distance.
        EXPECT_GE(ring.GetWritePosition() - start,
                  8u + CrossThreadStreamBuffer::StreamingDataEnd(0, static_cast<uint32_t>(payload.size()), 4, 4096));
    }
}
} // namespace

// Stages 0 and 4 are filled and those between left out, so the block has to identify its stages by
// mask and not by their order. After the round trip, damaged copies of the same block must be
// refused.
TEST(GfxCommandStream, ShaderParameterBlockRoundTripsAndRefusesDamage)
{
    ShaderParameterPack pack;
    ShaderParameterPack::Stage& vertex = pack.BeginStage(0);
    for (uint8_t i = 0; i < 7; ++i) // not a multiple of 4: padded in the block
        vertex.values.push_back(static_cast<uint8_t>(i + 1));
    vertex.patches.push_back(PreparedValuePatch{4, 1, kShaderPropertyVector, 77, 2, 3});
    pack.BeginStage(4).values.push_back(9);
    std::vector<uint8_t> block(pack.GetSerializedSize());
    pack.Serialize(block.data());
    EXPECT_EQ(block.size() % 4, 0u);
    EXPECT_EQ(block[pack.GetSerializedValuesOffset(0)], 1);
    EXPECT_EQ(block[pack.GetSerializedValuesOffset(4)], 9);
    // A stage that was not begun has no values in the block, and -1 says so; 0 would look like an
    // offset.
    EXPECT_EQ(pack.GetSerializedValuesOffset(2), -1);

    ShaderParameterPack rebuilt;
    ASSERT_TRUE(rebuilt.Deserialize(block.data(), static_cast<uint32_t>(block.size())));
    EXPECT_EQ(rebuilt.stageMask, (1u << 0) | (1u << 4));
    // The 7 values come back as 7: the padding byte in the block is not counted as a value.
    EXPECT_EQ(std::vector<uint8_t>(rebuilt.stages[0].values.begin(), rebuilt.stages[0].values.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(rebuilt.stages[0].patches.size(), 1u);
    EXPECT_EQ(rebuilt.stages[0].patches[0].name, 77);
    EXPECT_EQ(rebuilt.stages[4].values.size(), 1u);

    struct Damage
    {
        const char* what;
        size_t size;   // of the block handed in
        // A byte offset into the block. Offset 0 is the stage mask, 4 the first stage's value
        // count and 8 its patch count, as the entries below use them.
        size_t wordAt; // a word replaced, unless ~0
        uint32_t word;
    };
    // The first two cases show that the size must match exactly, in both directions. The mask 1 <<
    // 7 replaces the real one, so it names only a stage that does not exist.
    const Damage damages[] = {
        {"cut short", block.size() - 4, ~size_t(0), 0},      {"trailing bytes", block.size() + 4, ~size_t(0), 0},
        {"stage past the sixth", block.size(), 0, 1u << 7},  {"value count past the end", block.size(), 4, 0xFFFFFF00u},
        {"patch count past the end", block.size(), 8, 1000},
    };
    for (const Damage& damage : damages)
    {
        // Each case damages a fresh copy, so the faults don't add up. Growing the copy by 4
        // appends zero bytes.
        std::vector<uint8_t> bad(block);
        bad.resize(damage.size);
        if (damage.wordAt != ~size_t(0))
            std::memcpy(bad.data() + damage.wordAt, &damage.word, 4);
        ShaderParameterPack out;
        EXPECT_FALSE(out.Deserialize(bad.data(), static_cast<uint32_t>(bad.size()))) << damage.what;
        // A refused block must leave no stage marked, even if the damage comes after data that
        // could be read.
        EXPECT_EQ(out.stageMask, 0u) << damage.what;
    }
}
