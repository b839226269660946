#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Meshes/VertexFormatConversion.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// The truncating half tables are built by the start-up table's init pass,
// which test processes do not run.
class VertexFormatConversion : public EngineFixture
{
protected:
    void SetUp() override
    {
        BuildFloatToHalfFastTables();
        EngineFixture::SetUp();
    }
};

std::vector<uint8_t> Bytes(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}
template<class T>
std::vector<uint8_t> Bytes(T value)
{
    return Bytes(&value, sizeof(value));
}

TEST_F(VertexFormatConversion, OneComponentFollowsEachRule)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    const struct
    {
        uint32_t from;
        uint32_t to;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    } cases[] = {
        // Clamped to [0, 1], x 255 + 0.5, truncated.
        {kVertexFormatFloat, kVertexFormatColor, Bytes(1.5f), {255}},
        {kVertexFormatFloat, kVertexFormatColor, Bytes(0.5f), {128}},
        {kVertexFormatFloat, kVertexFormatColor, Bytes(-0.25f), {0}},
        // Clamped to [-1, 1], x 127 + 0.5, rounded down.
        {kVertexFormatFloat, kVertexFormatSNorm8, Bytes(-1.0f), Bytes(int8_t(-127))},
        {kVertexFormatFloat, kVertexFormatSNorm8, Bytes(-0.5f), Bytes(int8_t(-63))},
        {kVertexFormatFloat, kVertexFormatSNorm8, Bytes(0.5f), Bytes(int8_t(64))},
        {kVertexFormatFloat, kVertexFormatSNorm8, Bytes(3.0f), Bytes(int8_t(127))},
        // Truncating: 65520 does not round up to infinity; 1e-8 flushes.
        {kVertexFormatFloat, kVertexFormatFloat16, Bytes(65520.0f), Bytes(uint16_t(0x7BFF))},
        {kVertexFormatFloat, kVertexFormatFloat16, Bytes(1e-8f), Bytes(uint16_t(0))},
        {kVertexFormatFloat, kVertexFormatFloat16, Bytes(-1.0f), Bytes(uint16_t(0xBC00))},
        {kVertexFormatFloat16, kVertexFormatFloat, Bytes(uint16_t(0x0001)), Bytes(std::ldexp(1.0f, -24))},
        {kVertexFormatFloat16, kVertexFormatFloat, Bytes(uint16_t(0x8000)), Bytes(-0.0f)},
        {kVertexFormatFloat16, kVertexFormatFloat, Bytes(uint16_t(0xFC00)), Bytes(-kInfinity)},
        {kVertexFormatFloat16, kVertexFormatFloat, Bytes(uint16_t(0x3555)), Bytes(0.333251953125f)},
        {kVertexFormatColor, kVertexFormatFloat, {255}, Bytes(1.0f)},
        {kVertexFormatColor, kVertexFormatFloat, {51}, Bytes(0.2f)},
        {kVertexFormatSNorm8, kVertexFormatFloat, Bytes(int8_t(127)), Bytes(1.0f)},
        {kVertexFormatSNorm8, kVertexFormatFloat, Bytes(int8_t(-127)), Bytes(-1.0f)},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to << ", case " << (&row - cases));
        std::vector<uint8_t> out(row.out.size(), 0xCD);
        ASSERT_TRUE(ConvertVertexComponents(row.from, row.to, 1, row.in.data(), 0, 1, out.data(), 0, 1, 0.0f));
        EXPECT_EQ(out, row.out);
    }
}

TEST_F(VertexFormatConversion, WideningFillsZerosAndTheDefaultW)
{
    // Two vertices of 2 halves (1, 2) and (3, 4), 6 bytes apart.
    const uint16_t halves[] = {0x3C00, 0x4000, 0xFFFF, 0x4200, 0x4400, 0xFFFF};
    for (const float defaultW : {1.0f, 0.0f})
    {
        SCOPED_TRACE(defaultW);
        float out[8];
        ASSERT_TRUE(ConvertVertexComponents(kVertexFormatFloat16, kVertexFormatFloat, 2, halves, 6, 2, out, 16, 4,
                                            defaultW));
        EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{1, 2, 0, defaultW, 3, 4, 0, defaultW}));
    }
    // In a compact destination the default is converted too; narrowing drops components.
    const float position[] = {0.5f, -1.0f, 1.0f};
    uint8_t colour[4];
    ASSERT_TRUE(ConvertVertexComponents(kVertexFormatFloat, kVertexFormatColor, 1, position, 12, 3, colour, 4, 4, 1.0f));
    EXPECT_EQ(Bytes(colour, 4), (std::vector<uint8_t>{128, 0, 255, 255}));
    uint8_t two[2];
    ASSERT_TRUE(ConvertVertexComponents(kVertexFormatFloat, kVertexFormatColor, 1, position, 12, 3, two, 2, 2, 1.0f));
    EXPECT_EQ(Bytes(two, 2), (std::vector<uint8_t>{128, 0}));
}

TEST_F(VertexFormatConversion, UnsupportedPairsAreRefusedAndWriteNothing)
{
    const struct
    {
        uint32_t from;
        uint32_t to;
    } cases[] = {{kVertexFormatFloat16, kVertexFormatSNorm8},
                 {kVertexFormatColor, kVertexFormatFloat16},
                 {kVertexFormatPacked32, kVertexFormatFloat},
                 {kVertexFormatFloat, kVertexFormatPacked32},
                 {kVertexFormatFloat, kVertexFormatFloat}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        LogCapture log;
        const uint32_t in[2] = {0x3C003C00, 0x3C003C00};
        uint32_t out[2] = {0xAAAAAAAA, 0xAAAAAAAA};
        EXPECT_FALSE(ConvertVertexComponents(row.from, row.to, 2, in, 4, 1, out, 4, 1, 0.0f));
        EXPECT_EQ(log.Count("Unsupported conversion of vertex formats"), 1);
        EXPECT_EQ(out[0], 0xAAAAAAAAu);
        EXPECT_EQ(out[1], 0xAAAAAAAAu);
    }
}

TEST_F(VertexFormatConversion, TheSizeTableHasFiveFormats)
{
    const uint32_t sizes[] = {4, 2, 1, 1, 4};
    for (uint32_t format = 0; format < kVertexFormatCount; ++format)
        EXPECT_EQ(GetVertexFormatSize(format), sizes[format]) << format;
    EXPECT_EQ(GetVertexFormatSize(kVertexFormatCount), 0u);
}
} // namespace
