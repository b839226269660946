#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

std::vector<uint32_t> Unpack(const PackedIntVector& vector)
{
    std::vector<uint32_t> values(vector.m_NumItems);
    EXPECT_TRUE(vector.UnpackInts(values.data(), uint32_t(values.size()), "test"));
    return values;
}

template<class T>
std::vector<uint8_t> Write(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(value, "m_Vector");
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return Bytes(bytes);
}

template<class Reader, class T>
void Read(T& value, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(bytes.size()));
    std::memcpy(stored.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(stored);
    Reader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, stored.size());
    reader.Transfer(value, "m_Vector");
    EXPECT_EQ(reader.GetCachedReader().End(), bytes.size());
}

TEST(PackedIntVector, PacksWithTheBitsOfTheLargestValueFromTheLowBitUp)
{
    PackedIntVector vector;
    const uint32_t values[] = {0, 5, 2};
    vector.PackInts(values, 3);
    EXPECT_EQ(vector.m_NumItems, 3u);
    EXPECT_EQ(vector.m_BitSize, 3);
    EXPECT_EQ(Bytes(vector.m_Data), (std::vector<uint8_t>{0xA8, 0x00}));
    EXPECT_EQ(Unpack(vector), (std::vector<uint32_t>{0, 5, 2}));

    const uint16_t zeros[] = {0, 0, 0, 0};
    vector.PackInts(zeros, 4);
    EXPECT_EQ(vector.m_BitSize, 0);
    EXPECT_TRUE(vector.m_Data.empty());
    EXPECT_EQ(Unpack(vector), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(PackedIntVector, RoundTripsValuesUpToThirtyTwoBits)
{
    const struct
    {
        uint32_t largest;
        uint32_t bits;
    } cases[] = {{1, 1}, {255, 8}, {256, 9}, {0x7FFFFFFF, 31}, {0xFFFFFFFF, 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.largest);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < 11; ++i)
            values.push_back(uint32_t((uint64_t(c.largest) * i) / 10));
        PackedIntVector vector;
        vector.PackInts(values.data(), uint32_t(values.size()));
        EXPECT_EQ(vector.m_BitSize, c.bits);
        EXPECT_EQ(vector.m_Data.size(), (values.size() * c.bits + 7) / 8);
        EXPECT_EQ(Unpack(vector), values);
        std::vector<uint16_t> low(values.size());
        ASSERT_TRUE(vector.UnpackInts(low.data(), uint32_t(low.size()), "test"));
        EXPECT_EQ(low.back(), uint16_t(c.largest));
    }
}

TEST(PackedIntVector, ReadsLongRunsOfEveryWidthThroughWordAndByteRefills)
{
    // 97 values: most are read through whole-word refills, the last bytes one
    // at a time (the vector's bytes end exactly after the last value).
    uint32_t state = 12345;
    for (uint32_t bits = 1; bits <= 32; ++bits)
    {
        SCOPED_TRACE(bits);
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        std::vector<uint32_t> values{mask};
        for (uint32_t i = 1; i < 97; ++i)
        {
            state = state * 1664525u + 1013904223u;
            values.push_back((state ^ (state >> 13)) & mask);
        }
        PackedIntVector vector;
        vector.PackInts(values.data(), uint32_t(values.size()));
        ASSERT_EQ(vector.m_BitSize, bits);
        EXPECT_EQ(Unpack(vector), values);
    }
}

TEST(PackedFloatVector, QuantisesBetweenStartAndRange)
{
    const float values[] = {1.0f, 2.0f, 3.0f};
    PackedFloatVector vector;
    vector.PackFloats(values, 1, 4, 3, 8, false);
    EXPECT_EQ(vector.m_Start, 1.0f);
    EXPECT_EQ(vector.m_Range, 2.0f);
    EXPECT_EQ(vector.m_BitSize, 8);
    EXPECT_EQ(Bytes(vector.m_Data), (std::vector<uint8_t>{0, 128, 255}));
    float out[3];
    ASSERT_TRUE(vector.UnpackFloats(out, 1, 4, 0, -1, "test"));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 2.0039215f);
    EXPECT_EQ(out[2], 3.0f);

    const float same[] = {4.5f, 4.5f};
    vector.PackFloats(same, 2, 8, 1, 8, false);
    EXPECT_EQ(vector.m_BitSize, 0);
    EXPECT_TRUE(vector.m_Data.empty());
    ASSERT_TRUE(vector.UnpackFloats(out, 2, 8, 0, -1, "test"));
    EXPECT_EQ(out[0], 4.5f);
    EXPECT_EQ(out[1], 4.5f);
}

TEST(PackedFloatVector, ReadsStridedChunksFromAnItemOnAndAdjustsTheBitsToTheRange)
{
    // Two floats of each 3-float vertex: x and y of vertices 0..3.
    const float vertices[] = {0, 1, 9, 2, 3, 9, 4, 5, 9, 6, 7, 9};
    PackedFloatVector vector;
    vector.PackFloats(vertices, 2, 12, 4, 8, true);
    // A range of 7 needs 3 more bits.
    EXPECT_EQ(vector.m_BitSize, 11);
    EXPECT_EQ(vector.m_NumItems, 8u);

    float out[3][2] = {};
    ASSERT_TRUE(vector.UnpackFloats(&out[0][0], 2, 8, 2, 3, "test"));
    const float step = 7.0f / 2047.0f;
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_NEAR(out[v][0], float(2 * v + 2), step);
        EXPECT_NEAR(out[v][1], float(2 * v + 3), step);
    }
}

TEST(PackedQuatVector, StoresTheLargestComponentByIndexAndSign)
{
    const std::vector<Quaternionf> values = {
        {0.0f, 0.0f, 0.0f, 1.0f},  {0.5f, -0.5f, 0.5f, -0.5f}, {-0.8f, 0.36f, 0.48f, 0.0f},
        {0.1f, 0.7f, -0.7f, 0.1f}, {0.0f, 0.0f, -1.0f, 0.0f},
    };
    PackedQuatVector vector;
    vector.PackQuats(values.data(), uint32_t(values.size()));
    ASSERT_EQ(vector.m_Data.size(), values.size() * 4);
    EXPECT_EQ(vector.m_Data[0] & 7, 3);

    std::vector<Quaternionf> out(values.size());
    ASSERT_TRUE(vector.UnpackQuats(out.data(), uint32_t(out.size()), "test"));
    EXPECT_NEAR(out[0].w, 1.0f, 1e-3f);
    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(out[i].x, values[i].x, 0.005f);
        EXPECT_NEAR(out[i].y, values[i].y, 0.005f);
        EXPECT_NEAR(out[i].z, values[i].z, 0.005f);
        EXPECT_NEAR(out[i].w, values[i].w, 0.005f);
    }
}

TEST(PackedBitVector, RefusesItemsTheStoredBytesOrTheDestinationCannotHold)
{
    PackedIntVector ints;
    const uint32_t values[] = {7, 7, 7};
    ints.PackInts(values, 3);
    uint32_t out[8] = {0xAA};
    const struct
    {
        uint32_t items;
        uint8_t bits;
        uint32_t capacity;
        const char* log;
    } cases[] = {
        {3, 33, 8, "3 items of 33 bits"},
        {6, 3, 8, "6 items of 3 bits need 3 bytes where 2 are stored"},
        {0xFFFFFFFFu, 32, 8, "4294967295 items of 32 bits need 17179869180 bytes"},
        {3, 3, 2, "3 items where 2 are expected"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.log);
        PackedIntVector damaged = ints;
        damaged.m_NumItems = c.items;
        damaged.m_BitSize = c.bits;
        LogCapture log;
        EXPECT_FALSE(damaged.UnpackInts(out, c.capacity, "m_Triangles"));
        EXPECT_EQ(log.Count("Corrupt packed bit vector m_Triangles"), 1);
        EXPECT_EQ(out[0], 0xAAu);
    }

    PackedFloatVector floats;
    const float source[] = {0.0f, 1.0f};
    floats.PackFloats(source, 2, 8, 1, 16, false);
    float read[4];
    LogCapture log;
    EXPECT_FALSE(floats.UnpackFloats(read, 2, 8, 1, 1, "m_UV"));
    EXPECT_EQ(log.Count("items 1 to 3 are read where 2 are stored"), 1);

    PackedQuatVector quats;
    quats.m_NumItems = 2;
    quats.m_Data.resize_initialized(7);
    Quaternionf rotations[2];
    EXPECT_FALSE(quats.UnpackQuats(rotations, 2, "m_Values"));
    EXPECT_EQ(log.Count("2 items of 32 bits need 8 bytes where 7 are stored"), 1);
}

TEST(PackedBitVector, StoredFormsAlignAfterTheirBytesAndReadBackSwapped)
{
    PackedFloatVector floats;
    const float source[] = {1.0f, 2.0f, 3.0f};
    floats.PackFloats(source, 1, 4, 3, 8, false);
    const std::vector<uint8_t> written = Write(floats);
    // Count, range, start, byte count, 3 bytes + 1 pad, bit size + 3 pad.
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3F, 3, 0, 0, 0,
                                           0, 128, 255, 0, 8, 0, 0, 0};
    EXPECT_EQ(written, expected);

    std::vector<uint8_t> swapped = written;
    for (size_t word : {0, 4, 8, 12})
        std::reverse(swapped.begin() + long(word), swapped.begin() + long(word) + 4);
    PackedFloatVector again;
    Read<BinaryStreamReaderSwapped>(again, swapped);
    EXPECT_EQ(again.m_NumItems, 3u);
    EXPECT_EQ(again.m_Range, 2.0f);
    EXPECT_EQ(again.m_Start, 1.0f);
    EXPECT_EQ(Bytes(again.m_Data), Bytes(floats.m_Data));
    EXPECT_EQ(again.m_BitSize, 8);

    PackedIntVector ints;
    const uint32_t values[] = {0, 5, 2};
    ints.PackInts(values, 3);
    EXPECT_EQ(Write(ints), (std::vector<uint8_t>{3, 0, 0, 0, 2, 0, 0, 0, 0xA8, 0, 0, 0, 3, 0, 0, 0}));
    PackedQuatVector quats;
    const Quaternionf identity;
    quats.PackQuats(&identity, 1);
    EXPECT_EQ(Write(quats).size(), 12u);
}
} // namespace
