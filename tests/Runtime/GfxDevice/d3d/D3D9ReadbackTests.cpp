/*
 * Writes raw pixels into the kit's back buffer and reads them back through the device, checking
 * row order, channel order, format conversion, bounds and the colour and flags of Clear. The
 * fixture creates the device and clears the call log, then tests reach the surface through the
 * back end's globals and change its format or memory in place. Engine row 0 is surface row 599,
 * which is why test pixels are written at the end of the buffer.
 */
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Support/LogCapture.h"

namespace
{
class D3D9Readback : public D3D9KitFixture
{
protected:
    void SetUp() override
    {
        D3D9KitFixture::SetUp();
        Use(d3d9kit::MakeStandardProfile());
        ASSERT_NE(Create(), nullptr);
        d3d9kit::ClearCalls();
    }
    d3d9::Surface* BackBuffer() const { return GetD3D9Globals().backBuffer.mainColor; }
    // Returns the kit's own storage by reference, so a write here is what the next read-back sees.
    // Call it again after SetSurfaceFormat rather than keeping the reference.
    std::vector<uint8_t>& Pixels() const { return *d3d9kit::GetSurfacePixels(BackBuffer()); }
};

TEST_F(D3D9Readback, BottomRowsAreReadFromTheTopOfTheLockedRectangle)
{
    // 800 x 600 A8R8G8B8: the surface's bottom row is engine row 0.
    const size_t pitch = 800 * 4;
    const uint8_t bottomLeft[4] = {0x10, 0x20, 0x30, 0x40}; // blue, green, red, alpha
    const uint8_t above[4] = {0x11, 0x21, 0x31, 0x41};
    // Row 599 starts at byte 599 * 3200 = 1916800.
    std::memcpy(Pixels().data() + 599 * pitch, bottomLeft, 4);
    std::memcpy(Pixels().data() + 598 * pitch, above, 4);
    uint8_t rgba[8] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 1, 2, rgba));
    // Engine rows 0 and 1 are surface rows 599 and 598, so the rectangle runs from 598 up to, but
    // not including, 600. The output still begins with row 599.
    EXPECT_EQ(CallsStartingWith("LockRect"), std::vector<std::string>{"LockRect sys2 0 598 1 600"});
    EXPECT_EQ((std::vector<uint8_t>(rgba, rgba + 8)),
              (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x40, 0x31, 0x21, 0x11, 0x41}));

    // The same pixel as ARGB32 and RGB24.
    uint8_t argb[4] = {};
    // Memory holds blue, green, red, alpha; ARGB32 wants the exact reverse, and RGB24 drops the
    // alpha.
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 1, 1, argb, 4, kTexFormatARGB32));
    EXPECT_EQ((std::vector<uint8_t>(argb, argb + 4)), (std::vector<uint8_t>{0x40, 0x30, 0x20, 0x10}));
    uint8_t rgb[3] = {};
    ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 1, 1, rgb, 3, kTexFormatRGB24));
    EXPECT_EQ((std::vector<uint8_t>(rgb, rgb + 3)), (std::vector<uint8_t>{0x30, 0x20, 0x10}));
    // A format the read-back does not convert to gives false.
    EXPECT_FALSE(m_Device->ReadbackImage(0, 0, 1, 1, rgb, 3, kTexFormatAlpha8));
}

// Channels are shifted up and the low bits stay zero, so full red is 0xF8 and not 0xFF. Example:
// 0x0821 in R5G6B5 has 1 in each channel, giving 1 << 3 = 8, 1 << 2 = 4 and 8. One alpha bit
// becomes 0x80 or 0; R5G6B5 has none and reads as 0xFF.
TEST_F(D3D9Readback, SixteenBitTargetsExpandIntoTheHighBits)
{
    const struct
    {
        uint32_t format;
        uint16_t value;
        std::vector<uint8_t> rgba;
    } cases[] = {
        {d3d9::kFmtR5G6B5, 0xFFFF, {0xF8, 0xFC, 0xF8, 0xFF}},
        {d3d9::kFmtR5G6B5, 0x0821, {0x08, 0x04, 0x08, 0xFF}},
        {d3d9::kFmtA1R5G5B5, 0x8421, {0x08, 0x08, 0x08, 0x80}},
        {d3d9::kFmtX1R5G5B5, 0x7C00, {0xF8, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases)
    {
        // The format goes first because it changes the pixel size: a row is now 800 * 2 bytes, and
        // the write below relies on that.
        d3d9kit::SetSurfaceFormat(BackBuffer(), c.format);
        std::memcpy(Pixels().data() + 599 * 800 * 2, &c.value, 2);
        uint8_t rgba[4] = {};
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 1, 1, rgba)) << c.format;
        EXPECT_EQ((std::vector<uint8_t>(rgba, rgba + 4)), c.rgba) << c.format << " " << c.value;
    }
}

TEST_F(D3D9Readback, OutOfBoundsReadsAreRefusedWithTheirRectangle)
{
    LogCapture log;
    uint8_t rgba[16] = {};
    // Columns 799 and 800 are asked for, and 800 is one past the last. The next two calls try a
    // negative row and an empty width.
    EXPECT_FALSE(m_Device->CaptureScreenshot(799, 0, 2, 1, rgba));
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, -1, 1, 1, rgba));
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 0, 1, rgba));
    EXPECT_EQ(log.Count("Trying to read pixel out of bounds, reading (799, 0, 2, 1) from (800, 600)"), 1);
    EXPECT_EQ(log.Count("Trying to read pixel out of bounds"), 3);
    // The bounds are checked before anything is locked.
    EXPECT_TRUE(CallsStartingWith("LockRect").empty());
    // Nothing of the read is left behind.
    EXPECT_EQ(d3d9kit::GetLiveSurfaceCount(), 1);
}

TEST_F(D3D9Readback, ClearPacksTheColourAndDropsStencilWithoutStencilBits)
{
    // The colour is clamped and packed as ARGB: alpha 2.0 becomes FF, red FF, green 0.5 * 255
    // rounds to 80, blue 00.
    const float color[4] = {1.0f, 0.5f, 0.0f, 2.0f};
    m_Device->Clear(7, color, 1.0f, 3);
    // The flags are 1 for colour, 2 for depth and 4 for stencil. D16 has no stencil, so 7 becomes
    // 3; with no depth surface bound below, only 1 is left.
    GetD3D9Globals().boundDepthFormat = d3d9::kFmtD16;
    m_Device->Clear(7, color, 0.5f, 3);
    GetD3D9Globals().depthSurfaceBound = false;
    m_Device->Clear(7, color, 0.5f, 3);
    EXPECT_EQ(CallsStartingWith("Clear"),
              (std::vector<std::string>{"Clear 7 FFFF8000 1 3", "Clear 3 FFFF8000 0.5 3", "Clear 1 FFFF8000 0.5 3"}));
}

TEST_F(D3D9Readback, HalfAndFloatTargetsReadIntoFloatAndHalfImages)
{
    // One pixel R, G, B, A = 1, 2, -0.5, +infinity; a half denormal in red of
    // the half target keeps its value.
    const uint16_t halves[4] = {0x0001, 0x4000, 0xB800, 0x7C00};
    const float floats[4] = {1.0f, 2.0f, -0.5f, 65536.0f};
    // The half 0x0001 is the smallest denormal, 2^-24.
    const float denormal = 5.9604645e-08f;
    for (const bool half : {true, false})
    {
        d3d9kit::SetSurfaceFormat(BackBuffer(), half ? d3d9::kFmtA16B16G16R16F : d3d9::kFmtA32B32G32R32F);
        const size_t pitch = 800 * (half ? 8 : 16);
        // A pixel takes four halves (8 bytes) or four floats (16 bytes), and the row pitch above
        // scales with it.
        std::memcpy(Pixels().data() + 599 * pitch, half ? static_cast<const void*>(halves) : floats, half ? 8 : 16);
        float argb[4] = {};
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 1, 1, reinterpret_cast<uint8_t*>(argb), 16, kTexFormatARGBFloat))
            << half;
        // ARGBFloat puts alpha first, then red, green and blue, so index 0 is the fourth source
        // channel and index 3 is the third.
        EXPECT_EQ(argb[0], half ? std::numeric_limits<float>::infinity() : 65536.0f) << half;
        EXPECT_EQ(argb[1], half ? denormal : 1.0f) << half;
        EXPECT_EQ(argb[3], -0.5f) << half;
        float rgba[4] = {};
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 1, 1, reinterpret_cast<uint8_t*>(rgba), 16, kTexFormatRGBAFloat));
        EXPECT_EQ(rgba[1], 2.0f) << half;
        uint16_t rgbaHalf[4] = {};
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, 1, 1, reinterpret_cast<uint8_t*>(rgbaHalf), 8, kTexFormatRGBAHalf));
        // 0x4000 is 2.0 and 0xB800 is -0.5; both are exact in a half, so either source gives the
        // same bits.
        EXPECT_EQ(rgbaHalf[1], 0x4000) << half;
        EXPECT_EQ(rgbaHalf[2], 0xB800) << half;
        // A float target's 65536 is past the halves: infinity.
        EXPECT_EQ(rgbaHalf[3], 0x7C00) << half;
        // Eight-bit images from a float target: nothing.
        uint8_t bytes[4] = {};
        EXPECT_FALSE(m_Device->ReadbackImage(0, 0, 1, 1, bytes, 4, kTexFormatRGBA32)) << half;
    }
    // Float images from an eight-bit target: nothing.
    d3d9kit::SetSurfaceFormat(BackBuffer(), d3d9::kFmtA8R8G8B8);
    float none[4] = {};
    EXPECT_FALSE(m_Device->ReadbackImage(0, 0, 1, 1, reinterpret_cast<uint8_t*>(none), 16, kTexFormatRGBAFloat));
}
} // namespace
