// The generated textures: their descriptions and tabled pixels on devices
// with and without 16-bit lookups and 3D textures, the dither slices, the
// once-only creation, the built-in parameters and per-dimension defaults,
// and the cubes and arrays the device's capabilities allow.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/DefaultTextureValues.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
using texturetest::TextureFixture;

// Builds the global set of generated textures under capabilities each test picks, then finds them
// again by slot or by shader parameter name. The set outlives any one call, so a test that wants
// different capabilities has to destroy it before creating it again. Expected values are written
// out in tables instead of being computed, so a change to a generator shows up as a mismatch with
// fixed numbers.
class BuiltinTexturesTest : public TextureFixture
{
protected:
    // The set is global and not a member of the fixture, so it has to go before the next test
    // runs, and it goes ahead of the base class's own teardown. Several tests have already
    // destroyed it by then, so DestroyBuiltinTextures must accept an empty set.
    void TearDown() override
    {
        DestroyBuiltinTextures();
        TextureFixture::TearDown();
    }

    // The capability flags are written first because creation picks formats and volumes from them.
    // Calling this while a set exists changes the flags but not the textures.
    void Create(bool r16, bool volumes)
    {
        GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = r16;
        GetGraphicsCaps().supports3DTextures = volumes;
        CreateBuiltinTextures();
    }

    // Returns a pointer into the texture's own byte array, valid until the set is destroyed. The
    // cast is unchecked, so the slot must hold a Texture2D or be empty; an empty slot gives null.
    static const uint8_t* Pixels(int32_t slot)
    {
        Texture2D* texture = static_cast<Texture2D*>(GetBuiltinTexture(slot));
        return texture != nullptr ? texture->GetTextureData()->data.data() : nullptr;
    }

    // An unknown name is recorded as a failure and then falls back to entry 0, which keeps the
    // index in range and lets the test go on. EXPECT is needed here because the ASSERT macros
    // return without a value and cannot be used in a function that returns a reference.
    const BuiltinTextureValue& Param(const char* name)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinTextureParam(name, index)) << name;
        return device.GetBuiltinParamValues().textures[index < 0 ? 0 : index];
    }

    // Counts by the base type, so 2D textures, volumes and cubes all add to the number.
    static size_t LiveTextures()
    {
        std::vector<Object*> found;
        Object::FindObjectsOfType(Texture::GetTypeStatic(), found);
        return found.size();
    }
};

TEST_F(BuiltinTexturesTest, EachTwoDimensionalSlotHasItsDescription)
{
    // One row per slot, with the expected format given twice because the lookup tables change
    // format with the device.
    struct Case
    {
        int32_t slot;
        const char* name;
        int32_t width, height;
        TextureFormat format;
        // Differs from the plain format in two rows, NHxRoughness and Attenuation, which move from
        // Alpha8 to R16. The other rows must not react to the capability.
        TextureFormat formatWithR16;
        // A filterPoint of 0 means the filter mode is not checked for that row, not that point
        // filtering is wrong there.
        int32_t colorSpace, wrap, filterPoint, mips;
        uint32_t hideFlags;
    };
    // Red is the one row with a mip chain: 4 x 4, 2 x 2 and 1 x 1 make its 3 levels. The 2D dither
    // mask is the one row with hide flags 61 instead of 125.
    const Case cases[] = {
        {kBuiltinSlotNHxRoughness, "OrvexNHxRoughness", 256, 64, kTexFormatAlpha8, kTexFormatR16, 0, 1, 0, 1, 125},
        {kBuiltinSlotGrayscaleRamp, "OrvexGrayscaleRamp", 256, 2, kTexFormatRGBA32, kTexFormatRGBA32, 0, 1, 0, 1, 125},
        {kBuiltinSlotGrey, "OrvexGrey", 4, 4, kTexFormatRGBA32, kTexFormatRGBA32, 1, 0, 0, 1, 125},
        {kBuiltinSlotRed, "OrvexRed", 4, 4, kTexFormatRGBA32, kTexFormatRGBA32, 1, 0, 0, 3, 125},
        {kBuiltinSlotNormalMap, "OrvexNormalMap", 4, 4, kTexFormatRGBA32, kTexFormatRGBA32, 0, 0, 0, 1, 125},
        {kBuiltinSlotRandomRotation, "OrvexRandomRotation", 16, 16, kTexFormatRGBA32, kTexFormatRGBA32, 0, 0, 0, 1,
         125},
        {kBuiltinSlotWhite, "OrvexWhite", 4, 4, kTexFormatRGBA32, kTexFormatRGBA32, 1, 0, 0, 1, 125},
        {kBuiltinSlotBlack, "OrvexBlack", 4, 4, kTexFormatRGBA32, kTexFormatRGBA32, 1, 0, 0, 1, 125},
        {kBuiltinSlotAttenuation, "OrvexAttenuation", 1024, 1, kTexFormatAlpha8, kTexFormatR16, 0, 1, 0, 1, 125},
        {kBuiltinSlotHalo, "OrvexHalo", 64, 64, kTexFormatAlpha8, kTexFormatAlpha8, 0, 1, 0, 1, 125},
        {kBuiltinSlotDitherMask2D, "OrvexDitherMask2D", 4, 64, kTexFormatAlpha8, kTexFormatAlpha8, 0, 0, 1, 1, 61},
    };
    // Volumes stay off in both passes, as the rows cover 2D slots and the R16 flag is the one
    // thing that varies.
    for (bool r16 : {false, true})
    {
        Create(r16, false);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (r16 ? " with R16" : ""));
            Texture2D* texture = static_cast<Texture2D*>(GetBuiltinTexture(c.slot));
            // Stops the test at an empty slot, since the lines after it dereference the pointer.
            ASSERT_NE(texture, nullptr);
            EXPECT_STREQ(texture->GetName(), c.name);
            EXPECT_EQ(texture->GetDataWidth(), c.width);
            EXPECT_EQ(texture->GetDataHeight(), c.height);
            EXPECT_EQ(texture->GetTextureFormat(), r16 ? c.formatWithR16 : c.format);
            EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace);
            EXPECT_EQ(texture->GetSettings().m_WrapMode, c.wrap);
            EXPECT_EQ(texture->GetSettings().m_Aniso, 0);
            if (c.filterPoint)
            {
                EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
            }
            EXPECT_EQ(texture->GetMipmapCount(), c.mips);
            EXPECT_EQ(texture->GetHideFlags(), c.hideFlags);
            EXPECT_TRUE(texture->IsUploaded());
        }
        // Without this the second pass would still see the Alpha8 textures, because creation does
        // nothing while a set exists.
        DestroyBuiltinTextures();
    }
}

TEST_F(BuiltinTexturesTest, TabledPixelsHoldTheirValues)
{
    Create(false, false);
    // Offsets count bytes, so RGBA32 rows multiply the pixel index by 4 and Alpha8 rows use it
    // directly.
    struct Case
    {
        int32_t slot;
        int32_t offset; // byte offset of the pixel
        std::vector<uint8_t> bytes;
    };
    // The ramp row reads column 200 of the second line, (256 + 200) * 4 = byte 1824, where all
    // four channels equal the column. The halo is read at its middle, 32 * 64 + 32 = 2080, and at
    // its first corner. Red and black carry alpha 0, and the grey slot holds 127, not 128.
    const Case cases[] = {
        {kBuiltinSlotGrayscaleRamp, (1 * 256 + 200) * 4, {200, 200, 200, 200}},
        {kBuiltinSlotHalo, 32 * 64 + 32, {255}},
        {kBuiltinSlotHalo, 0, {0}},
        {kBuiltinSlotNHxRoughness, 255, {0}},
        {kBuiltinSlotGrey, 15 * 4, {127, 127, 127, 127}},
        {kBuiltinSlotRed, 0, {255, 0, 0, 0}},
        {kBuiltinSlotNormalMap, 5 * 4, {127, 127, 255, 127}},
        {kBuiltinSlotWhite, 0, {255, 255, 255, 255}},
        {kBuiltinSlotBlack, 0, {0, 0, 0, 0}},
        {kBuiltinSlotAttenuation, 0, {255}},
        {kBuiltinSlotAttenuation, 1023, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        const uint8_t* pixels = Pixels(c.slot);
        ASSERT_NE(pixels, nullptr);
        // Compares as many bytes as the row lists, one for Alpha8 and four for RGBA32, so the two
        // kinds share one loop.
        EXPECT_EQ(std::vector<uint8_t>(pixels + c.offset, pixels + c.offset + c.bytes.size()), c.bytes);
    }

    // The 16-bit lookups hold the same values at full range.
    DestroyBuiltinTextures();
    Create(true, false);
    uint16_t word = 0;
    // The data is a byte array, so the 16-bit value is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&word, Pixels(kBuiltinSlotAttenuation), 2);
    EXPECT_EQ(word, 65535);
    // Entry 255 starts at byte 510 now that each entry takes two bytes.
    std::memcpy(&word, Pixels(kBuiltinSlotNHxRoughness) + 255 * 2, 2);
    EXPECT_EQ(word, 0);
}

// The mask is 4 wide and 64 high: sixteen 4 x 4 slices stacked downwards, each lighting more cells
// than the one before.
TEST_F(BuiltinTexturesTest, DitherSlicesLightAllButEightCells)
{
    Create(false, true);
    const uint8_t* mask = Pixels(kBuiltinSlotDitherMask2D);
    ASSERT_NE(mask, nullptr);
    for (int32_t slice = 0; slice < 16; ++slice)
    {
        int32_t lit = 0;
        for (int32_t i = 0; i < 16; ++i)
        {
            // Each slice takes 16 consecutive bytes, so slice 3 covers bytes 48 to 63.
            const uint8_t value = mask[slice * 16 + i];
            EXPECT_TRUE(value == 0 || value == 255);
            lit += value == 255;
        }
        // The count follows the slice number up to 7 and then skips 8: slice 7 lights 7 cells,
        // slice 8 lights 9 and slice 15 lights all 16. Sixteen slices thus run from fully dark to
        // fully lit.
        EXPECT_EQ(lit, slice < 8 ? slice : slice + 1) << "slice " << slice;
    }
    // Slice 1 lights only the cell holding 0: row 4, column 0.
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(mask[16 + i], i == 0 ? 255 : 0) << i;

    // The volume holds the same bytes.
    Texture3D* volume = static_cast<Texture3D*>(GetBuiltinTexture(kBuiltinSlotDitherMask3D));
    ASSERT_NE(volume, nullptr);
    EXPECT_STREQ(volume->GetName(), "OrvexDitherMask3D");
    EXPECT_EQ(volume->GetDepth(), 16);
    EXPECT_EQ(volume->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(volume->GetHideFlags(), 61u);
    EXPECT_EQ(volume->GetSettings().m_FilterMode, 0);
    // 4 x 4 x 16 Alpha8 texels make 256 bytes. Depth slice n of the volume must match rows 4n to
    // 4n + 3 of the 2D mask.
    EXPECT_EQ(std::memcmp(volume->GetData(), mask, 256), 0);
    EXPECT_EQ(Param("_DitherMaskLOD").textureId, volume->GetTextureID());
    EXPECT_EQ(Param("_DitherMaskLOD").dimension, kTexDim3D);
}

// An id of 0 stands for no texture. The parameter, the default and the environment must agree on
// it, while the 2D mask stays available to shaders on such devices.
TEST_F(BuiltinTexturesTest, WithoutVolumesTheThreeDimensionalSlotsStayEmpty)
{
    Create(false, false);
    EXPECT_EQ(GetBuiltinTexture(kBuiltinSlotDitherMask3D), nullptr);
    EXPECT_EQ(Param("_DitherMaskLOD").textureId, 0);
    EXPECT_EQ(GetDefaultTextureID(kTexDim3D), 0);
    EXPECT_EQ(GetDefaultTexEnv(kTexDim3D).textureId, 0);
    EXPECT_NE(Param("_DitherMaskLOD2D").textureId, 0);
}

TEST_F(BuiltinTexturesTest, ASecondCallCreatesNothing)
{
    // Taken before creation so that textures already alive do not count towards the total.
    const size_t before = LiveTextures();
    Create(false, true);
    const size_t made = LiveTextures() - before;
    Texture* white = GetWhiteTexture();
    CreateBuiltinTextures();
    EXPECT_EQ(LiveTextures() - before, made);
    // An equal count alone would also hold if the set had been replaced by a new one; the same
    // pointer shows the first set was kept.
    EXPECT_EQ(GetWhiteTexture(), white);
    // Ten 2D slots, the two masks, the black cube, the 2D, 3D and cube
    // defaults (no array textures on this device).
    EXPECT_EQ(made, 16u);
}

TEST_F(BuiltinTexturesTest, ParametersAndDefaultsTakeTheirTextures)
{
    Create(false, true);
    struct Case
    {
        const char* parameter;
        int32_t slot;
    };
    // Several names share one texture, such as "gray" and "grey", or "white" and the shadow mask,
    // so ids are compared with the slot's and need not be unique.
    const Case cases[] = {
        {"white", kBuiltinSlotWhite},
        {"orvex_ShadowMask", kBuiltinSlotWhite},
        {"black", kBuiltinSlotBlack},
        {"orvex_DynamicNormal", kBuiltinSlotBlack},
        {"red", kBuiltinSlotRed},
        {"gray", kBuiltinSlotGrey},
        {"grey", kBuiltinSlotGrey},
        {"greyscaleRamp", kBuiltinSlotGrayscaleRamp},
        {"bump", kBuiltinSlotNormalMap},
        {"orvex_RandomRotation16", kBuiltinSlotRandomRotation},
        {"orvex_NHxRoughness", kBuiltinSlotNHxRoughness},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        EXPECT_EQ(Param(c.parameter).textureId, GetBuiltinTexture(c.slot)->GetTextureID());
        EXPECT_EQ(Param(c.parameter).dimension, kTexDim2D);
    }
    // Both names are known, or Param would record a failure, yet they are bound to nothing at
    // creation.
    EXPECT_EQ(Param("orvex_SpecCube1").textureId, 0);
    EXPECT_EQ(Param("orvex_ProbeVolumeSH").textureId, 0);

    const TextureID default2D = GetDefaultTextureID(kTexDim2D);
    EXPECT_NE(default2D, 0);
    EXPECT_NE(GetDefaultTextureID(kTexDim3D), 0);
    // Dimension 1 stands for "any" and resolves to the 2D default, while dimension 0 resolves to
    // nothing.
    EXPECT_EQ(GetDefaultTextureID(1), default2D);
    EXPECT_EQ(GetDefaultTextureID(0), 0);
    // The environments were filled before "any" took the 2D default.
    EXPECT_EQ(GetDefaultTexEnv(0).textureId, 0);
    EXPECT_EQ(GetDefaultTexEnv(1).textureId, 0);
    EXPECT_EQ(GetDefaultTexEnv(kTexDim2D).textureId, default2D);
    EXPECT_EQ(GetDefaultTexEnv(kTexDim2D).dimension, kTexDim2D);
    EXPECT_EQ(DefaultTextureValues::Get(kTexDim2D).textureId, default2D);
    // A texel width of 1/16 means the 2D default is 16 texels wide.
    EXPECT_FLOAT_EQ(DefaultTextureValues::Get(kTexDim2D).texelWidth, 1.0f / 16.0f);
    // Going through the id shows that the texture is registered for lookup. Its bytes are 128, so
    // it is not the grey slot, whose bytes are 127.
    const uint8_t* grey = static_cast<Texture2D*>(Texture::FindTextureByID(default2D))->GetTextureData()->data.data();
    EXPECT_EQ(std::vector<uint8_t>(grey, grey + 4), std::vector<uint8_t>(4, 128));

    // Destruction also has to clear the ids held by the device parameters and the default table,
    // or they would name textures that no longer exist.
    DestroyBuiltinTextures();
    EXPECT_EQ(Param("white").textureId, 0);
    EXPECT_EQ(DefaultTextureValues::Get(kTexDim2D).textureId, 0);
}

TEST_F(BuiltinTexturesTest, DeviceCapabilitiesDecideTheCubesAndArrays)
{
    // The limits stay fixed and roomy, so the two support flags alone decide which array defaults
    // appear.
    GetGraphicsCaps().maxCubeMapSize = 4096;
    GetGraphicsCaps().maxTextureArraySlices = 2048;
    struct Case
    {
        bool arrays;
        bool cubeArrays;
    };
    // All four combinations are run because neither flag may imply the other: a device can have
    // cube arrays without 2D arrays.
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "arrays " << c.arrays << ", cube arrays " << c.cubeArrays);
        GetGraphicsCaps().supports2DArrayTextures = c.arrays;
        GetGraphicsCaps().supportsCubemapArrayTextures = c.cubeArrays;
        Create(false, false);

        // The black cube exists on every device and is the cube parameters' value.
        Texture* blackCube = GetBuiltinTexture(kBuiltinSlotBlackCube);
        ASSERT_NE(blackCube, nullptr);
        EXPECT_STREQ(blackCube->GetName(), "OrvexBlackCube");
        EXPECT_EQ(blackCube->GetDimension(), kTexDimCube);
        EXPECT_EQ(blackCube->GetHideFlags(), uint32_t(kBuiltinHideFlagsOther));
        // A cube is read through Texture2D, whose shared data holds the six faces as six images.
        const SharedTextureData* faces = static_cast<Texture2D*>(blackCube)->GetTextureData();
        EXPECT_EQ(faces->imageCount, 6);
        EXPECT_EQ(faces->mipCount, 1);
        EXPECT_EQ(faces->format, kTexFormatRGBA32);
        EXPECT_EQ(std::vector<uint8_t>(faces->data.data(), faces->data.data() + 24), std::vector<uint8_t>(24, 0));
        EXPECT_EQ(Param("blackCube").textureId, GetBlackCubeTextureID());
        EXPECT_EQ(Param("blackCube").dimension, kTexDimCube);
        // The first reflection cube falls back to black, unlike orvex_SpecCube1, which stays at 0.
        EXPECT_EQ(Param("orvex_SpecCube0").textureId, GetBlackCubeTextureID());

        Texture* cube = GetDefaultTexture(kTexDimCube);
        ASSERT_NE(cube, nullptr);
        EXPECT_STREQ(cube->GetName(), "OrvexDefaultCube");
        EXPECT_EQ(static_cast<Texture2D*>(cube)->GetTextureData()->data[20], 128);
        EXPECT_EQ(GetDefaultTexEnv(kTexDimCube).textureId, cube->GetTextureID());

        // The cast gives null both for an absent default and for one of the wrong type, so the
        // comparison after it covers presence and type together.
        Texture2DArray* array = dynamic_cast<Texture2DArray*>(GetDefaultTexture(kTexDim2DArray));
        EXPECT_EQ(array != nullptr, c.arrays);
        if (array != nullptr)
        {
            EXPECT_STREQ(array->GetName(), "OrvexDefault2DArray");
            EXPECT_EQ(array->GetDepth(), 1);
            EXPECT_EQ(std::vector<uint8_t>(array->GetData(), array->GetData() + 4), std::vector<uint8_t>(4, 128));
            EXPECT_TRUE(array->IsUploaded());
            EXPECT_EQ(array->GetHideFlags(), uint32_t(kBuiltinHideFlagsOther));
        }
        CubemapArray* cubes = dynamic_cast<CubemapArray*>(GetDefaultTexture(kTexDimCubeArray));
        EXPECT_EQ(cubes != nullptr, c.cubeArrays);
        if (cubes != nullptr)
        {
            EXPECT_STREQ(cubes->GetName(), "OrvexDefaultCubeArray");
            EXPECT_EQ(cubes->GetCubemapCount(), 1);
            // One cube has six faces, so 24 bytes leave 4 for each: a single RGBA32 texel.
            EXPECT_EQ(cubes->GetDataSize(), 24u);
            EXPECT_EQ(std::vector<uint8_t>(cubes->GetData(), cubes->GetData() + 24), std::vector<uint8_t>(24, 128));
            EXPECT_TRUE(cubes->IsUploaded());
        }
        // A device without cube arrays must get id 0 here, not some other cube.
        EXPECT_EQ(GetDefaultTexEnv(kTexDimCubeArray).textureId, cubes != nullptr ? cubes->GetTextureID() : 0);
        // Clears the set so that the next combination of flags is really built.
        DestroyBuiltinTextures();
    }
}
} // namespace
