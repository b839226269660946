/*
 * Tests how a ConstantBufferSet keeps shader constants in ranges of the device's constant ring. A
 * write goes in place until a draw has taken the buffer; the next write that changes it moves it
 * to a fresh range, so the data of the earlier draw stays intact. The array helpers write through
 * the same set and convert tightly packed or four-component source values to 16-byte elements.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBuffers.h"
#include "VulkanTestSupport.h"

namespace
{
// The offset is in bytes from the start of the buffer. Type 0 keeps floats, while type 1 makes the
// vector test below expect integers.
ValueParameter Parameter(int32_t offset, uint8_t columns, int32_t type = 0)
{
    ValueParameter parameter = {};
    parameter.index = offset;
    parameter.columns = columns;
    parameter.rows = 1;
    parameter.extra = type;
    return parameter;
}
} // namespace

class VulkanConstantBufferTest : public VulkanDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceTest::SetUp();
        // The base class may leave no device. Each test then checks again and skips itself before
        // touching the set, which was not prepared.
        if (m_Device == nullptr)
            return;
        m_Layout.AddConstantBuffer("First", 1, 100, kConstantBufferOrdinary);
        m_Layout.AddConstantBuffer("Second", 2, 64, kConstantBufferOrdinary);
        // The ring has to be known before Reset, which already places both buffers in it.
        m_Set.SetRing(&Device().GetConstantRing(), 256);
        m_Set.Reset(m_Layout);
    }
    // As a draw leaves the set: every buffer handed over.
    void Drawn()
    {
        // Clearing the flag is what makes the next changing write take a new range.
        for (size_t i = 0; i < m_Set.GetCount(); ++i)
            m_Set.Get(i).changed = false;
    }
    std::vector<uint8_t> Bytes(int32_t index, size_t count) const
    {
        const uint8_t* bytes = m_Set.GetBytes(index);
        return std::vector<uint8_t>(bytes, bytes + count);
    }
    GpuProgramParamLayout m_Layout;
    ConstantBufferSet m_Set;
};

TEST_F(VulkanConstantBufferTest, BuffersMoveToAFreshRangeOnlyWhenAWriteChangesThemAfterADraw)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    ASSERT_EQ(m_Set.GetCount(), 2u);
    EXPECT_EQ(m_Set.GetRangeCount(), 1u);
    // The first buffer has 100 bytes but occupies 256, the alignment given in SetUp.
    EXPECT_EQ(m_Set.Get(1).range.offset - m_Set.Get(0).range.offset, 256u);
    EXPECT_EQ(m_Set.Get(0).range.buffer, m_Set.Get(1).range.buffer);
    EXPECT_EQ(m_Set.Get(1).binding, 2u);

    const float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Twice before a draw: written in place both times.
    m_Set.Write(0, matrix, 64, 16, false);
    m_Set.Write(0, matrix, 64, 16, false);
    EXPECT_EQ(m_Set.GetRangeCount(), 1u);
    Drawn();
    const void* drawn = m_Set.GetBytes(0);
    // Unchanged after the draw: nothing copied.
    m_Set.Write(0, matrix, 64, 16, false);
    EXPECT_EQ(m_Set.GetRangeCount(), 1u);
    EXPECT_EQ(m_Set.GetBytes(0), drawn);
    EXPECT_FALSE(m_Set.Get(0).changed);
    // Forced, or changed: a fresh range holding the old contents.
    const float one = 42.0f;
    m_Set.Write(0, &one, 4, 0, false);
    EXPECT_EQ(m_Set.GetRangeCount(), 2u);
    EXPECT_NE(m_Set.GetBytes(0), drawn);
    // Only four bytes were written, yet the matrix at offset 16 came along to the new range.
    EXPECT_EQ(std::memcmp(m_Set.GetBytes(0) + 16, matrix, 64), 0);
    float old = -1.0f;
    std::memcpy(&old, drawn, 4);
    EXPECT_EQ(old, 0.0f) << "the drawn range is left as it was";
    Drawn();
    m_Set.Write(1, matrix, 64, 0, true);
    EXPECT_EQ(m_Set.GetRangeCount(), 3u);
    // Nothing outside a buffer.
    EXPECT_EQ(m_Set.Write(1, matrix, 64, 4, false), nullptr);
    EXPECT_EQ(m_Set.Write(2, matrix, 4, 0, false), nullptr);
}

TEST_F(VulkanConstantBufferTest, ArraysAreWrittenAsSixteenByteElements)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    // Filling with 0xEE makes written zeros distinguishable from bytes left alone.
    std::vector<uint8_t> marks(100, 0xEE);
    m_Set.Write(0, marks.data(), 100, 0, false);
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // float[3]: 36 bytes, the values at 0, 16 and 32, zeros between.
    WriteFloatArray(m_Set, 0, Parameter(0, 1), values, 3);
    std::vector<uint8_t> bytes = Bytes(0, 100);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&bytes[16 * i], &values[i], 4), 0) << i;
    // Bytes 4 and 31 lie between elements and were 0xEE, so the gaps are overwritten too. The last
    // element has no gap after it: 2 * 16 + 4 is 36.
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[31], 0);
    EXPECT_EQ(bytes[36], 0xEE) << "past the 36 bytes";
    // Two vec3: 28 bytes.
    WriteVectorArray(m_Set, 0, Parameter(40, 3), values, 2);
    bytes = Bytes(0, 100);
    // The source holds four floats per vector, and the fourth fills the gap: 16 + 12 bytes match
    // it without a break, and byte 40 + 28 = 68 is untouched.
    EXPECT_EQ(std::memcmp(&bytes[40], values, 28), 0);
    EXPECT_EQ(bytes[68], 0xEE);
    // Integer parameters take converted values; the loose list writes nothing.
    WriteVectorArray(m_Set, 0, Parameter(72, 2, 1), values, 1);
    int32_t converted[2];
    // The bytes are read as integers, so 1.0f must have become 1 and not kept its float bit
    // pattern.
    std::memcpy(converted, m_Set.GetBytes(0) + 72, 8);
    EXPECT_EQ(converted[0], 1);
    EXPECT_EQ(converted[1], 2);
    WriteFloatArray(m_Set, -1, Parameter(0, 1), values, 1);
    EXPECT_EQ(std::memcmp(m_Set.GetBytes(0), &values[0], 4), 0);
}
