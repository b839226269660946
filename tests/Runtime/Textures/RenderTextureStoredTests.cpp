// Render textures as stored objects: the stored layout (the three bools
// packed then aligned), flag bits set and cleared by a read, the swapped
// converting read, the refusal of descriptions outside the limits, the
// load-time validation, and surfaces made from the stored description.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

// Checks the stored bytes by position. A test writes a texture, reads or patches words counted
// from DescriptionStart(), the first byte after the name, and reads the result back.
class RenderTextureStoredTest : public TextureFixture
{
protected:
    // A device that makes every description here, in linear colour space
    // (sRGB is kept only there).
    void SetUp() override
    {
        TextureFixture::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRenderTextureSupport = 2;
        caps.supportsMipLevelRendering = true;
        caps.supports2DArrayTextures = true;
        SetActiveColorSpaceProvider([] { return 1; });
    }
    void TearDown() override
    {
        // Global state, so it is cleared before the next test can see it.
        SetActiveColorSpaceProvider(nullptr);
        TextureFixture::TearDown();
    }
    // Sets only the sides; everything else keeps its default, such as one sample and the 2D
    // dimension.
    RenderTexture* Made(int32_t width, int32_t height)
    {
        RenderTexture* texture = MakeTexture<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
    // Reads in the machine's own byte order and does no range check, so callers compare the size
    // of the array first or use offsets known to be inside it.
    static int32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
    {
        int32_t value;
        // Copied because a byte array promises no alignment for an int32_t at this offset.
        std::memcpy(&value, &bytes[at], 4);
        return value;
    }
};

TEST_F(RenderTextureStoredTest, TheStoredFormPacksTheThreeBoolsThenAlignsBeforeTheSettings)
{
    RenderTexture* texture = Made(320, 200);
    texture->SetName("Target");
    texture->SetAntiAliasing(4);
    texture->SetColorFormat(9);
    texture->SetDepthFormat(1);
    texture->SetMipMap(true);
    texture->SetAutoGenerateMips(false);
    texture->SetSRGBReadWrite(true);
    texture->SetDimension(kTexDim3D);
    texture->SetVolumeDepth(16);
    texture->GetSettings().m_FilterMode = 2;
    texture->GetSettings().m_WrapMode = 1;
    const std::vector<uint8_t> bytes = Write(*texture);
    const size_t start = DescriptionStart(bytes);
    // Five words (20 bytes), three bools padded to 4, four words of settings (16), then dimension
    // and volume depth (8): 48 bytes after the name.
    ASSERT_EQ(bytes.size(), start + 5 * 4 + 4 + 16 + 8);
    EXPECT_EQ(WordAt(bytes, start), 320);
    EXPECT_EQ(WordAt(bytes, start + 4), 200);
    EXPECT_EQ(WordAt(bytes, start + 8), 4);
    EXPECT_EQ(WordAt(bytes, start + 12), 1) << "the depth format is stored before the colour format";
    EXPECT_EQ(WordAt(bytes, start + 16), 9);
    // In order: mip maps on, automatic mips off, sRGB on, and one zero byte of padding.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(start) + 20, bytes.begin() + long(start) + 24),
              (std::vector<uint8_t>{1, 0, 1, 0}));
    const size_t settings = start + 5 * 4 + 3 + 1;
    // The filter mode is the first of the four words of settings and the wrap mode the last, at
    // +12. The dimension follows directly at +16.
    EXPECT_EQ(WordAt(bytes, settings), 2);
    EXPECT_EQ(WordAt(bytes, settings + 12), 1);
    EXPECT_EQ(WordAt(bytes, settings + 16), kTexDim3D);
    EXPECT_EQ(WordAt(bytes, settings + 20), 16);

    RenderTexture* read = Read<RenderTexture>(bytes);
    EXPECT_STREQ(read->GetName(), "Target");
    EXPECT_EQ(read->GetWidth(), 320);
    EXPECT_EQ(read->GetHeight(), 200);
    EXPECT_EQ(read->GetAntiAliasing(), 4);
    EXPECT_EQ(read->GetColorFormat(), 9);
    EXPECT_EQ(read->GetDepthFormat(), 1);
    EXPECT_EQ(read->GetDimension(), kTexDim3D);
    EXPECT_EQ(read->GetVolumeDepth(), 16);
    EXPECT_EQ(read->GetFilterMode(), 2);
    EXPECT_FALSE(read->IsCreated()) << "reading makes no surfaces";
    // Writing the read texture again compares every field at once, including those without a check
    // of their own above.
    EXPECT_EQ(Write(*read), bytes);
}

TEST_F(RenderTextureStoredTest, AReadSetsOrClearsExactlyTheThreeFlagBits)
{
    RenderTexture* source = Made(8, 8);
    const std::vector<uint8_t> bytes = Write(*source);
    // The three flag bytes follow the five words, so they start at 20.
    const size_t bools = DescriptionStart(bytes) + 20;
    struct Case
    {
        uint8_t mipMap, generateMips, srgb;
        uint32_t before, after;
    };
    // The first case must both set and clear bits, the second must clear all three, and the third
    // shows that any byte other than zero counts as true.
    const Case cases[] = {
        {1, 0, 1, RenderTexture::kFlagGenerateMips, RenderTexture::kFlagMipMap | RenderTexture::kFlagSRGB},
        {0, 0, 0, RenderTexture::kFlagMipMap | RenderTexture::kFlagGenerateMips | RenderTexture::kFlagSRGB, 0},
        {2, 0xFF, 0, 0, RenderTexture::kFlagMipMap | RenderTexture::kFlagGenerateMips},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> stored = bytes;
        stored[bools] = c.mipMap;
        stored[bools + 1] = c.generateMips;
        stored[bools + 2] = c.srgb;
        RenderTexture* read = MakeTexture<RenderTexture>();
        // The object starts with the opposite of what is stored where it matters, so a read that
        // only sets bits and never clears them would fail.
        read->SetMipMap((c.before & RenderTexture::kFlagMipMap) != 0);
        read->SetAutoGenerateMips((c.before & RenderTexture::kFlagGenerateMips) != 0);
        read->SetSRGBReadWrite((c.before & RenderTexture::kFlagSRGB) != 0);
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        for (uint8_t byte : stored)
            buffer.push_back(byte);
        ReadObjectFromMemory(*read, buffer, 0);
        // The flip bit is not among the stored bools, so it has to survive the read from the
        // object's defaults.
        EXPECT_EQ(read->GetFlags(), c.after | RenderTextureDesc::kAllowVerticalFlip) << int(c.mipMap) << int(c.generateMips) << int(c.srgb);
    }
}

TEST_F(RenderTextureStoredTest, TheSwappedConvertingReadSwapsEveryWordButNotTheBools)
{
    RenderTexture* layout = MakeTexture<RenderTexture>();
    // The tree describes the stored fields of a fresh object, which lets the converting read walk
    // the bytes field by field; layout serves for nothing else.
    TypeTree tree;
    GenerateTypeTreeForObject(*layout, tree, 0);
    texturetest::BigEndian data;
    data.Word(0); // name
    // Width, height, samples, depth format and colour format, in stored order.
    for (uint32_t word : {64u, 32u, 2u, 0u, 11u})
        data.Word(word);
    // Single bytes have no order to swap. If they were swapped as one word, 0, 1, 1, 0 would look
    // the same, but the fourth byte is padding and is not read as a flag.
    data.bytes.insert(data.bytes.end(), {0, 1, 1, 0});
    for (uint32_t word : {0u, 1u, 0u, 1u}) // sampler settings
        data.Word(word);
    data.Word(uint32_t(kTexDimCube));
    data.Word(1);
    RenderTexture* texture = MakeTexture<RenderTexture>();
    LogCapture logs;
    texturetest::ReadSwappedConverting(*texture, tree, data.bytes);
    EXPECT_TRUE(logs.Get().empty()) << (logs.Get().empty() ? "" : logs.Get()[0]);
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 32);
    EXPECT_EQ(texture->GetAntiAliasing(), 2);
    EXPECT_EQ(texture->GetDepthFormat(), 0);
    EXPECT_EQ(texture->GetColorFormat(), 11);
    EXPECT_EQ(texture->GetFlags(),
              RenderTexture::kFlagGenerateMips | RenderTexture::kFlagSRGB | RenderTextureDesc::kAllowVerticalFlip);
    EXPECT_EQ(texture->GetFilterMode(), 0);
    // The read keeps the stored height of 32; only this step makes the cube square by taking the
    // width of 64.
    texture->AwakeAfterLoad(0);
    EXPECT_EQ(texture->GetHeight(), 64) << "a cube map is square";
}

TEST_F(RenderTextureStoredTest, DescriptionsOutsideTheLimitsAreDroppedAndSmallOnesRaised)
{
    const std::vector<uint8_t> bytes = Write(*Made(128, 64));
    const size_t start = DescriptionStart(bytes);
    struct Case
    {
        size_t offset;
        uint32_t value;
        const char* problem;
    };
    // Each case spoils one word. 16385 is the first side above the limit, 7 and 1 lie just outside
    // the dimensions, and 0xFFFFFFFF reads as -1 for the colour format at +16. The +40 and +44
    // offsets are the dimension and the volume depth.
    const Case cases[] = {
        {start, 16385, "a side or depth above 16384"},
        {start + 4, 0x7FFFFFFF, "a side or depth above 16384"},
        {start + 24 + 16 + 4, 20000, "a side or depth above 16384"},
        {start + 24 + 16, 7, "a dimension outside 2..6"},
        {start + 24 + 16, 1, "a dimension outside 2..6"},
        {start + 16, 0xFFFFFFFF, "a negative format"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = bytes;
        PutWord(bad, c.offset, c.value);
        LogCapture logs;
        RenderTexture* dropped = Read<RenderTexture>(bad);
        EXPECT_EQ(logs.Count("Corrupt texture"), 1) << c.offset;
        EXPECT_EQ(logs.Count(c.problem), 1) << c.offset;
        // The stored width was 128, so 256 shows that nothing of the bad description was taken
        // over, not even its valid fields.
        EXPECT_EQ(dropped->GetWidth(), 256) << "the defaults stay";
        EXPECT_EQ(dropped->GetDimension(), kTexDim2D);
    }

    // Zero and negative sides, depth and sample counts come back in range
    // at load.
    std::vector<uint8_t> small = bytes;
    // None of these is above a limit, so the read accepts them and AwakeAfterLoad() brings them
    // into range: 0 and -5 become 1, and 64 samples become 8.
    PutWord(small, start, 0);
    PutWord(small, start + 4, uint32_t(-5));
    PutWord(small, start + 8, 64);
    PutWord(small, start + 24 + 16 + 4, 0);
    RenderTexture* raised = Read<RenderTexture>(small);
    raised->AwakeAfterLoad(0);
    EXPECT_EQ(raised->GetWidth(), 1);
    EXPECT_EQ(raised->GetHeight(), 1);
    EXPECT_EQ(raised->GetVolumeDepth(), 1);
    EXPECT_EQ(raised->GetAntiAliasing(), 8);
    // One texel of a texture 1 wide covers the whole of it; a width left at 0 would have no finite
    // texel size.
    EXPECT_FLOAT_EQ(raised->GetTexelSizeX(), 1.0f);
}

TEST_F(RenderTextureStoredTest, SurfacesFollowTheStoredDescriptionAndMipsAreGeneratedOnlyWithMipMaps)
{
    RenderTexture* texture = Made(32, 16);
    texture->SetDimension(kTexDim2DArray);
    texture->SetVolumeDepth(4);
    texture->SetMipMap(true);
    texture->SetAutoGenerateMips(true);
    texture->SetSRGBReadWrite(true);
    texture->SetDepthFormat(0);
    device.log.clear();
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetColorSurface()->width, 32);
    EXPECT_EQ(texture->GetColorSurface()->height, 16);
    EXPECT_EQ(texture->GetTextureID(), texture->GetColorTextureID());
    EXPECT_EQ(texture->GetColorSurface()->depthSlices, 4);
    EXPECT_EQ(texture->GetColorSurface()->dimension, kTexDim2DArray);
    // The mask takes the three bits together, so all of them must be set while other bits may have
    // any value.
    EXPECT_EQ(texture->GetColorSurface()->flags & 0x86u, 0x86u) << "mip maps, sRGB and automatic mips";
    texture->GenerateMips();
    EXPECT_EQ(Calls("GenerateMips").size(), 0u) << "the device makes them";
    texture->Release();
    // Changed between Release() and Create(), so the new surface has a mip chain that the device
    // does not fill by itself, and the explicit call gets through.
    texture->SetAutoGenerateMips(false);
    ASSERT_TRUE(texture->Create());
    texture->GenerateMips();
    EXPECT_EQ(Calls("GenerateMips").size(), 1u);

    RenderTexture* plain = Made(8, 8);
    ASSERT_TRUE(plain->Create());
    EXPECT_EQ(plain->GetColorSurface()->depthSlices, 1);
    plain->GenerateMips();
    // The log was not cleared, so the count of 1 is still the call from before and the plain
    // texture added none.
    EXPECT_EQ(Calls("GenerateMips").size(), 1u) << "no mip chain to fill";
    Destroy(plain);
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
}
} // namespace
