// The texture-side utilities: decode constants by usage mode and colour
// space (with the probes' intensity), premultiplied opaque pixels of two
// layouts, and the device's resolution of the default render texture
// formats, and the end of a texture read on a loading thread.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Textures/PremultiplyAlpha.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureDecodeValues.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the last place, so results of power
// functions need not match to the last bit.
void ExpectVector(const Vector4f& got, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(got.x, x);
    EXPECT_FLOAT_EQ(got.y, y);
    EXPECT_FLOAT_EQ(got.z, z);
    EXPECT_FLOAT_EQ(got.w, w);
}

TEST(TextureDecodeValues, ByUsageModeAndColourSpace)
{
    ExpectVector(GetTextureDecodeValues(2, true), 34.493244f, 2.2f, 0, 1);
    // Compared exactly, unlike the line above: the constant must be the float nearest to 2.2.
    EXPECT_EQ(GetTextureDecodeValues(2, true).y, 2.200000047683716f);
    ExpectVector(GetTextureDecodeValues(5, false), 5, 1, 0, 1);
    ExpectVector(GetTextureDecodeValues(1, true), std::pow(2.0f, 2.2f), 1, 0, 0);
    ExpectVector(GetTextureDecodeValues(4, true), 2, 1, -1, 0);
    ExpectVector(GetTextureDecodeValues(3, true), 1, 1, 0, 0);

    const float i = 0.5f;
    // With intensity 0.5 the gamma and linear values differ, so the expected x component shows
    // which of the two was applied.
    const float gi = GammaToLinearSpace(i);
    ExpectVector(GetTextureHDRDecodeValues(0, false, 1, i), gi, 1, 0, 0);
    ExpectVector(GetTextureHDRDecodeValues(0, false, 0, i), i, 1, 0, 0);
    ExpectVector(GetTextureHDRDecodeValues(1, false, 1, i), 2 * i, 1, 0, 0);
    ExpectVector(GetTextureHDRDecodeValues(7, true, 0, i), GammaToLinearSpace(2 * i), 1, 0, 0);
    ExpectVector(GetTextureHDRDecodeValues(2, true, 0, i), 34.493244f * gi, 2.2f, 0, 1);
    ExpectVector(GetTextureHDRDecodeValues(5, false, 1, i), 5 * gi, 1, 0, 1);
    // Here and in the next case the intensity has no part in the expected vector.
    ExpectVector(GetTextureHDRDecodeValues(4, false, 0, i), 2, 1, -1, 0);
    ExpectVector(GetTextureHDRDecodeValues(9, true, 0, i), 1, 1, 0, 0);
}

TEST(PremultiplyAlpha, ColoursScaleByAlphaAndPixelsBecomeOpaque)
{
    // RGBA in memory order, and BGRA with alpha in the top byte.
    const PixelLayout32 rgba = {{0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u}, {0, 8, 16, 24}};
    const PixelLayout32 bgra = {{0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}, {16, 8, 0, 24}};
    struct Case
    {
        const PixelLayout32* layout;
        uint32_t pixel;
        // A factor of 2 leaves a fully opaque pixel unchanged; 4 doubles it, so 255 becomes 510
        // and needs the clamp.
        uint32_t factor;
        uint32_t expected;
    };
    const Case cases[] = {
        {&rgba, 0x80FF4020u, 2, 0xFF802010u}, // (32, 64, 255) x 128 / 255
        {&rgba, 0x00FFFFFFu, 2, 0xFF000000u}, {&rgba, 0xFF102030u, 2, 0xFF102030u},
        {&rgba, 0xFFFFFFFFu, 4, 0xFFFFFFFFu}, // clamped at 255
        {&bgra, 0x80FF0000u, 2, 0xFF800000u}, // red in the third byte
    };
    for (const Case& c : cases)
    {
        // The pixel occupies bytes 4 to 7, leaving zeroed bytes in front of it to reveal a write
        // before the start.
        uint8_t pixels[8] = {};
        std::memcpy(pixels + 4, &c.pixel, 4);
        PremultiplyAlphaOpaque(1, 1, pixels + 4, 4, *c.layout, c.factor);
        uint32_t result;
        std::memcpy(&result, pixels + 4, 4);
        EXPECT_EQ(result, c.expected) << std::hex << c.pixel;
        EXPECT_EQ(pixels[0], 0); // nothing outside
    }
}

// Returns two different formats, so a result of 14 or 2 tells which default was asked for.
class FormatDevice : public gfxtest::TestGfxDevice
{
public:
    int32_t GetDefaultRenderTextureFormat() const override { return 14; }
    int32_t GetDefaultHDRRenderTextureFormat() const override { return 2; }
};

TEST(RenderTextureFormat, TheTwoDefaultsResolveOnTheDevice)
{
    FormatDevice device;
    // The device lives on this test's stack, so the previous pointer is kept and put back before
    // the function ends.
    GfxDevice* previous = GetGfxDevicePointer();
    SetGfxDeviceForCurrentThread(&device);
    EXPECT_EQ(ResolveRenderTextureFormat(9), 2);
    EXPECT_EQ(ResolveRenderTextureFormat(7), 14);
    // Other formats pass through as they are, including 2, which is also the device's HDR default.
    for (const int32_t kept : {0, 2, 8, 10, 23})
        EXPECT_EQ(ResolveRenderTextureFormat(kept), kept);
    SetGfxDeviceForCurrentThread(previous);
}
// Adds nothing to the base fixture; it gives these tests their own suite name while keeping its
// device log and Calls().
class ThreadedTextureLoad : public texturetest::TextureFixture
{
};

TEST_F(ThreadedTextureLoad, TheTextureIsRegisteredAndUploadedOnce)
{
    // One uncompressed and one block-compressed format, which must behave alike.
    for (const TextureFormat format : {kTexFormatRGBA32, kTexFormatDXT1})
    {
        // Made by the factory alone, as a loading thread does.
        Texture2D* texture =
            static_cast<Texture2D*>(Texture2D::GetTypeStatic().factory(kMemBaseObject, kObjectCreateCallerRegisters));
        // Id 0 means not yet registered: the creation flag leaves that to the caller, here
        // FinishThreadedTextureLoad.
        ASSERT_EQ(texture->GetInstanceID(), 0);
        ASSERT_TRUE(texture->InitTexture(8, 8, format, kTextureCreateMipMap));
        // Cleared after InitTexture, so the count below covers only uploads made by the finishing
        // call.
        device.log.clear();
        FinishThreadedTextureLoad(*texture);
        EXPECT_NE(texture->GetInstanceID(), 0);
        EXPECT_EQ(InstanceIDToObject(texture->GetInstanceID()), texture);
        EXPECT_EQ(Calls("UploadTexture2D(").size(), 1u) << format;
        // A second call keeps the id.
        const int32_t id = texture->GetInstanceID();
        FinishThreadedTextureLoad(*texture);
        EXPECT_EQ(texture->GetInstanceID(), id);
        // The texture is registered by now, so it is destroyed through the object system before
        // the next format is tried.
        DestroyAndFreeObject(texture);
    }
}
} // namespace
