// Image inputs of procedural materials: their slots, the kit's requests per
// pixel format (memory, reuse, refusals) and the conversions of the copied
// pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Procedural/TextureInputs.h"
#include "Runtime/Textures/Image.h"
#include "tests/Runtime/Procedural/ProceduralTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using proceduraltest::ProceduralFixture;

// Only image and float inputs are used here, so one test picks the type: kSubstanceInputImage
// gives kProceduralTexture and anything else kProceduralFloat. The index is the number
// ApplyTextureInput is later called with, not a slot number.
SubstanceInput MakeInput(const char* name, int32_t internalType, uint32_t index)
{
    SubstanceInput input;
    input.name = name;
    input.internalType = internalType;
    input.type = internalType == kSubstanceInputImage ? kProceduralTexture : kProceduralFloat;
    input.internalIndex = index;
    return input;
}

// Fields not set here start at zero, so two calls with the same arguments give equal requests,
// which the reuse test depends on.
SubstanceTextureInputRequest Request(uint32_t width, uint32_t height, uint8_t format)
{
    SubstanceTextureInputRequest request = {};
    request.width = width;
    request.height = height;
    request.pixelFormat = format;
    request.mipmapCount = 1;
    return request;
}

class ProceduralTextureInputTest : public ProceduralFixture
{
protected:
    // Image inputs "first" (index 0) and "second" (index 2) with a float
    // between them.
    ProceduralMaterial* MakeImageMaterial()
    {
        ProceduralMaterial* material = MakeMaterial("Mat", 1, true);
        std::vector<SubstanceInput>& inputs = material->GetData().inputs;
        inputs.push_back(MakeInput("first", kSubstanceInputImage, 0));
        inputs.push_back(MakeInput("amount", kSubstanceInputFloat, 1));
        inputs.push_back(MakeInput("second", kSubstanceInputImage, 2));
        // Binding reads the inputs, so it has to follow the three pushes.
        material->BindTextureSlots();
        return material;
    }
};

TEST(ProceduralTextureInputFormats, TheRequestFormatTable)
{
    // The engine format is that of the 8-bit image holding the source pixels, and bytesPerPixel is
    // the size of a pixel as the kit receives it. So format 24 has an RGB24 image but 3 channels x
    // 2 bytes = 6, and format 28 has the same image but one 2-byte luminance value.
    const struct
    {
        uint8_t byte;
        int32_t engineFormat;
        int32_t bytesPerPixel;
        bool luminance;
        bool sixteen;
    } cases[] = {{0, kTexFormatRGBA32, 4, false, false},  {8, kTexFormatRGB24, 3, false, false},
                 {12, kTexFormatRGB24, 1, true, false},   {16, kTexFormatRGBA32, 8, false, true},
                 {24, kTexFormatRGB24, 6, false, true},   {28, kTexFormatRGB24, 2, true, true}};
    for (const auto& c : cases)
    {
        TextureInputFormat format = {};
        // The cast makes a failure print the format as a number, since a uint8_t would be streamed
        // as a character.
        ASSERT_TRUE(GetTextureInputFormat(c.byte, format)) << int(c.byte);
        EXPECT_EQ(c.engineFormat, format.engineFormat);
        EXPECT_EQ(c.bytesPerPixel, format.bytesPerPixel);
        EXPECT_EQ(c.luminance, format.luminance);
        EXPECT_EQ(c.sixteen, format.sixteenBits);
    }
    TextureInputFormat format = {};
    for (uint8_t refused : {uint8_t(4), uint8_t(1), uint8_t(20), uint8_t(32), uint8_t(255)})
        EXPECT_FALSE(GetTextureInputFormat(refused, format)) << int(refused);
}

TEST_F(ProceduralTextureInputTest, SlotsFollowTheImageInputsAndAreNeverShortened)
{
    ProceduralMaterial* material = MakeImageMaterial();
    ProceduralMaterialData& data = material->GetData();
    // Three inputs give two slots, because the float input takes none. From here on slot numbers
    // and input indices differ: input 2 is slot 1.
    ASSERT_EQ(2u, data.textureInputs.size());
    ProceduralTexture* texture = MakeProceduralTexture("Source");
    material->SetProceduralTexture("second", texture);
    EXPECT_EQ(0, data.textureInputs[0].texture);
    EXPECT_EQ(texture->GetInstanceID(), data.textureInputs[1].texture);
    // A reference to an object that is gone is cleared at the next binding;
    // the list keeps its length when inputs go.
    data.inputs[0].value.texture.SetInstanceID(0x7ffffff0);
    // This removes "second", leaving one image input against two existing slots.
    data.inputs.pop_back();
    material->BindTextureSlots();
    ASSERT_EQ(2u, data.textureInputs.size());
    EXPECT_EQ(0, data.textureInputs[0].texture);
    // The input's own reference is cleared along with its slot, so neither keeps the dead ID.
    EXPECT_EQ(0, data.inputs[0].value.texture.GetInstanceID());
    // Copies carry texture and request, not pixels.
    data.textureInputs[0].request.width = 9;
    ProceduralMaterialData copy = data;
    EXPECT_EQ(9, copy.textureInputs[0].request.width);
    EXPECT_EQ(nullptr, copy.textureInputs[0].image);
}

TEST_F(ProceduralTextureInputTest, RequestsAllocateTheirFormatAndEqualRequestsReuseIt)
{
    ProceduralMaterial* material = MakeImageMaterial();
    ProceduralMaterialData& data = material->GetData();
    // The second image input (internal index 2) uses slot 1.
    data.ApplyTextureInput(2, Request(256, 128, 24));
    // This reference is used to the end of the test, so the later ApplyTextureInput calls must not
    // resize textureInputs.
    SubstanceTextureInput& slot = data.textureInputs[1];
    EXPECT_EQ(nullptr, data.textureInputs[0].image);
    ASSERT_NE(nullptr, slot.image);
    ASSERT_NE(nullptr, slot.buffer);
    // Format 24 has sixteen bits per channel, which the 8-bit image cannot hold, so the kit is
    // pointed at the separate buffer.
    EXPECT_EQ(slot.buffer, slot.kitImage.buffer);
    EXPECT_EQ(256, slot.kitImage.level0Width);
    EXPECT_EQ(128, slot.kitImage.level0Height);
    EXPECT_EQ(24, slot.kitImage.pixelFormat);
    // Without a texture every one of the 256 x 128 x 6 bytes is zero.
    const uint8_t* bytes = static_cast<const uint8_t*>(slot.buffer);
    // Counting over all 196608 bytes gives a single failure with a total instead of one failure
    // per byte.
    size_t nonZero = 0;
    for (size_t i = 0; i < 256u * 128u * 6u; ++i)
        nonZero += bytes[i] != 0;
    EXPECT_EQ(0u, nonZero);
    // Both addresses are kept for comparison: an equal second request must leave the image and the
    // buffer where they are.
    const Image* image = slot.image;
    const void* buffer = slot.buffer;
    data.ApplyTextureInput(2, Request(256, 128, 24));
    EXPECT_EQ(image, slot.image);
    EXPECT_EQ(buffer, slot.buffer);
    // An 8-bit request hands the kit the image itself.
    data.ApplyTextureInput(0, Request(4, 2, 0));
    SubstanceTextureInput& first = data.textureInputs[0];
    EXPECT_EQ(nullptr, first.buffer);
    ASSERT_NE(nullptr, first.image);
    EXPECT_EQ(kTexFormatRGBA32, first.image->GetFormat());
    EXPECT_EQ(first.image->GetRow(0), first.kitImage.buffer);
    // Releasing the copies frees images and keeps the requests.
    data.ReleaseTextureInputCopies();
    EXPECT_EQ(nullptr, first.image);
    EXPECT_EQ(nullptr, first.kitImage.buffer);
    // The width of 4 outlasts the pixels, so the slot still knows what the kit asked for.
    EXPECT_EQ(4, first.request.width);
}

TEST_F(ProceduralTextureInputTest, RefusedRequests)
{
    ProceduralMaterial* material = MakeImageMaterial();
    ProceduralMaterialData& data = material->GetData();
    {
        LogCapture log;
        data.ApplyTextureInput(2, Request(4, 4, 4));
        // Format 0 is in the table of accepted formats, so here it is the width of 70000 that
        // causes the refusal. The message is the same one and names the format.
        data.ApplyTextureInput(2, Request(70000, 1, 0));
        EXPECT_EQ(1, log.Count("Failed to push Substance texture input : unsupported format 4 for input second"));
        EXPECT_EQ(1, log.Count("Failed to push Substance texture input : unsupported format 0 for input second"));
        EXPECT_EQ(nullptr, data.textureInputs[1].image);
    }
    LogCapture log;
    // Index 1 is not an image input; index 7 is no input at all.
    data.ApplyTextureInput(1, Request(4, 4, 0));
    data.ApplyTextureInput(7, Request(4, 4, 0));
    // Frame steps run before these messages are counted, whereas the format refusals above are
    // already in the log when ApplyTextureInput returns.
    Pump();
    EXPECT_EQ(2, log.Count("Failed to push Substance texture input : unexpected error"));
}

TEST(ProceduralTextureInputPixels, Conversions)
{
    // Luminance is the integer mean of the three channels: (10 + 20 + 31) / 3 gives 20, and pure
    // red gives 85. In sixteen bits the mean is scaled by 256, so red gives 21760 and white 65280.
    // Formats 24 and 16 scale each channel by 257 instead, so 2 becomes 514 and 255 reaches the
    // full 65535.
    const struct
    {
        uint8_t format;
        uint8_t pixel[4];
        std::vector<uint16_t> expected;
    } cases[] = {
        {12, {255, 0, 0, 0}, {85}},
        {12, {10, 20, 31, 0}, {20}},
        {28, {255, 0, 0, 0}, {21760}},
        {28, {255, 255, 255, 0}, {65280}},
        {24, {1, 128, 255, 0}, {257, 128 * 257, 65535}},
        {16, {0, 2, 4, 255}, {0, 514, 1028, 65535}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        TextureInputFormat format = {};
        ASSERT_TRUE(GetTextureInputFormat(c.format, format));
        SubstanceTextureInput slot;
        slot.image = ORVEX_NEW(Image, kMemSubstance, 3, 2, static_cast<TextureFormat>(format.engineFormat));
        // This is the channel count of the source image, not of the result: format 28 reads three
        // channels and writes one value.
        const int32_t channels = format.engineFormat == kTexFormatRGBA32 ? 4 : 3;
        // All six pixels are alike, so one expected list serves for each of them. Rows are
        // addressed through GetRow, which assumes nothing about padding between them.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                std::memcpy(slot.image->GetRow(y) + x * channels, c.pixel, size_t(channels));
        // The conversion writes sixteen-bit values into a buffer that must already be there, 3 x 2
        // x 6 = 36 bytes for format 24. Format 12 gets none, as its result ends up in slot.image.
        if (format.sixteenBits)
            slot.buffer = ORVEX_MALLOC_ALIGNED(kMemSubstance, size_t(3 * 2 * format.bytesPerPixel), 16);
        ConvertTextureInputPixels(slot, format.luminance, format.sixteenBits, format.bytesPerPixel);
        for (int pixel = 0; pixel < 6; ++pixel)
            for (size_t v = 0; v < c.expected.size(); ++v)
            {
                // Sixteen-bit values are packed without gaps, so for format 24 value 1 of pixel 2
                // is at index 2 x 3 + 1 = 7. The 8-bit result is read by row and column, pixel 4
                // being row 1, column 1, and has one value per pixel.
                const uint16_t got =
                    format.sixteenBits
                        ? static_cast<const uint16_t*>(slot.buffer)[size_t(pixel) * c.expected.size() + v]
                        : slot.image->GetRow(pixel / 3)[pixel % 3];
                EXPECT_EQ(c.expected[v], got) << pixel;
            }
        if (!format.sixteenBits)
        {
            // After the conversion the slot's image holds one byte per pixel, and the kit reads it
            // directly.
            EXPECT_EQ(kTexFormatAlpha8, slot.image->GetFormat());
            EXPECT_EQ(slot.image->GetRow(0), slot.kitImage.buffer);
        }
    }
}
} // namespace
