// Texture2DArray and CubemapArray: creation rules in their order, the new
// 0xFF block, per-slice and per-face pixel access with its checks, mip
// rebuilding, the one-call uploads, the stored forms (round trip, refusal of
// damaged descriptions) and the streamed commands.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

// Covers the two layered textures side by side: blocks made of equal slices, or of six faces per
// cube, each with its own mip chain. The fixture fixes the device limits before every test, and
// the tests then lower or raise them to reach a given refusal. Offsets are worked out by hand and
// compared with raw bytes, where the 0xFF fill marks what was not written. Stored bytes of good
// textures feed a shared helper that damages one word at a time, and the last test fills upload
// commands from streaming data without reading pixels itself.
class TextureArrayTest : public TextureFixture
{
protected:
    // The base set-up runs first and the limits are written after it. Expected messages quote
    // these numbers, so changing 4096 or 2048 here breaks the creation tests. As this runs before
    // each test, one that clears a support flag does not affect the next.
    void SetUp() override
    {
        TextureFixture::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supports2DArrayTextures = true;
        caps.supportsCubemapArrayTextures = true;
        caps.maxCubeMapSize = 4096;
        caps.maxTextureArraySlices = 2048;
    }

    // One change to a stored description: `word` counts 4-byte words from its start, and `problem`
    // is the text the log must contain.
    struct Damage
    {
        size_t word;
        uint32_t value;
        const char* problem;
    };
    // Each damaged copy of `bytes` reads back without pixels, naming the
    // texture and the problem.
    template<class T>
    void ExpectRefused(const std::vector<uint8_t>& bytes, const char* name, std::initializer_list<Damage> damages)
    {
        // Found once from the intact bytes, so every damaged copy is patched at the same place.
        const size_t start = DescriptionStart(bytes);
        for (const Damage& damage : damages)
        {
            SCOPED_TRACE(damage.problem);
            // A fresh copy each time keeps damages from adding up; each read sees exactly one
            // wrong word.
            std::vector<uint8_t> damaged = bytes;
            PutWord(damaged, start + 4 * damage.word, damage.value);
            LogCapture logs;
            T* read = Read<T>(damaged);
            EXPECT_EQ(read->GetData(), nullptr);
            EXPECT_EQ(read->GetDataSize(), 0u);
            EXPECT_EQ(logs.Count(std::string("Corrupt texture '") + name + "' in '"), 1);
            EXPECT_EQ(logs.Count(damage.problem), 1);
        }
    }
};

// Walks through the refusals, then checks the block of a texture that is accepted. In the size row
// one slice is 4096 x 4096 x 16 bytes, or 256 MB, so eight slices make exactly 2 GB and the ninth
// goes over, while each side is still within its own limit.
TEST_F(TextureArrayTest, Texture2DArrayCreationRulesAndItsNewBlock)
{
    struct Case
    {
        int32_t width, height, depth, format;
        bool supported;
        const char* message;
    };
    const Case cases[] = {
        {4, 4, 2, kTexFormatRGBA32, false, "Texture2DArray is not supported on this platform/GPU"},
        {4, 4, 2, 200, true, "Invalid texture format (200) for Texture2DArray"},
        {0, 4, 2, kTexFormatRGBA32, true, "Texture2DArray has out of range width (got 0 max supported 4096)"},
        {4, 5000, 2, kTexFormatRGBA32, true, "Texture2DArray has out of range height (got 5000 max supported 4096)"},
        {4, 4, 0, kTexFormatRGBA32, true, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {4096, 4096, 9, kTexFormatRGBAFloat, true, "Texture2DArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Set for every row, because the first one switches support off.
        GetGraphicsCaps().supports2DArrayTextures = c.supported;
        LogCapture logs;
        Texture2DArray* texture = MakeTexture<Texture2DArray>();
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.depth, TextureFormat(c.format), false));
        EXPECT_EQ(logs.Count(c.message), 1);
        EXPECT_EQ(texture->GetData(), nullptr);
    }
    GetGraphicsCaps().supports2DArrayTextures = true;
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->InitTexture(4, 2, 3, kTexFormatRGBA32, true));
    EXPECT_EQ(texture->GetMipmapCount(), 3);
    // 4x2 + 2x1 + 1x1 pixels per slice.
    EXPECT_EQ(texture->GetSliceSize(), 11u * 4u);
    EXPECT_EQ(texture->GetDataSize(), 3u * 11u * 4u);
    for (uint32_t i = 0; i < texture->GetDataSize(); ++i)
        ASSERT_EQ(texture->GetData()[i], 0xFF) << i;
    EXPECT_EQ(texture->GetDimension(), kTexDim2DArray);
    EXPECT_EQ(texture->GetDeviceImageCount(), 3);
}

// Arguments run count, buffer, slice, mip. The test writes one level of slice 1, finds it in the
// raw block, makes calls that must be refused and finally rebuilds the mips.
TEST_F(TextureArrayTest, Texture2DArrayPixelsAddressOneSliceMipAndChecksFailInOrder)
{
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    ASSERT_TRUE(texture->SetPixels32(4, colors, 1, 1));
    // Slice 1 starts after a 4x4 + 2x2 + 1x1 chain; its mip 1 after 4x4.
    const size_t at = (21 + 16) * 4;
    EXPECT_EQ(texture->GetData()[at], 1);
    EXPECT_EQ(texture->GetData()[at - 1], 0xFF);
    ColorRGBA32 back[4];
    ASSERT_TRUE(texture->GetPixels32(4, back, 1, 1));
    EXPECT_EQ(std::memcmp(back, colors, sizeof(colors)), 0);
    ColorRGBAf floats[16];
    // Slice 0 was never written, so its 0xFF bytes read as 1.0 in every channel.
    ASSERT_TRUE(texture->GetPixels(16, floats, 0, 0));
    EXPECT_EQ(floats[15].g, 1.0f);

    LogCapture logs;
    ColorRGBA32 small[15];
    // Zero pixels fail without a message, so the log must still be empty here.
    EXPECT_FALSE(texture->GetPixels32(0, small, 0, 0));
    EXPECT_TRUE(logs.Get().empty());
    EXPECT_FALSE(texture->GetPixels32(15, small, 0, 0));
    EXPECT_EQ(logs.Count("GetPixels32 called with insufficient pixel buffer size (15), must be at least 4x4"), 1);
    // Four pixels are also too few for mip 0, yet the message expected is the one about the slice
    // index.
    EXPECT_FALSE(texture->GetPixels32(4, back, 2, 0));
    EXPECT_EQ(logs.Count("Invalid Texture2DArray array element (has 2 elements, got index 2)"), 1);
    EXPECT_FALSE(texture->GetPixels32(4, back, 0, 3));
    EXPECT_EQ(logs.Count("Invalid Texture2DArray mip level (has 3 mips, got mip 3)"), 1);
    EXPECT_FALSE(texture->SetPixels32(3, colors, 0, 1));
    EXPECT_EQ(logs.Count("SetPixels32 called with invalid number of pixels in the array"), 1);
    EXPECT_FALSE(MakeTexture<Texture2DArray>()->GetPixels32(4, back, 0, 0));
    EXPECT_EQ(logs.Count("Texture2DArray has no data"), 1);

    // Each slice rebuilds its own chain.
    std::vector<ColorRGBA32> red(16, ColorRGBA32(200, 0, 0, 255));
    // Only level 0 of slice 1 is replaced; slice 0 is still all 0xFF, and the colours written to
    // mip 1 earlier have to be overwritten by the rebuild.
    ASSERT_TRUE(texture->SetPixels32(16, red.data(), 1, 0));
    texture->RebuildMipMap();
    ColorRGBA32 top[2];
    ASSERT_TRUE(texture->GetPixels32(1, &top[0], 0, 2));
    ASSERT_TRUE(texture->GetPixels32(1, &top[1], 1, 2));
    // The last levels must keep the slices apart, 255 and 200. Mixing them would give about 227 in
    // both.
    EXPECT_EQ(top[0].r, 255);
    EXPECT_EQ(top[1].r, 200);
}

// Each Apply must produce a single device call for all layers, here 4 x 4 x 3 x 4 = 192 bytes. The
// blocks stay in memory afterwards, and switching both support flags off must leave the call
// counts at 1.
TEST_F(TextureArrayTest, UploadsSendTheWholeBlockAndKeepIt)
{
    Texture2DArray* array = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    array->Apply(false);
    std::vector<std::string> uploads = Calls("UploadTexture2DArray(");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("size=192,"), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[0].find("4x4x3, format=4, mips=1, flags=0"), std::string::npos) << uploads[0];
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_NE(array->GetData(), nullptr);
    EXPECT_EQ(Texture::FindTextureByID(array->GetTextureID()), array);

    CubemapArray* cubes = MakeTexture<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    cubes->Apply(true);
    uploads = Calls("UploadTextureCubeArray(");
    ASSERT_EQ(uploads.size(), 1u);
    // One face is 4x4 + 2x2 + 1x1 pixels.
    EXPECT_NE(uploads[0].find("face=4, cubes=2, format=4, mips=3, flags=0"), std::string::npos) << uploads[0];
    EXPECT_NE(cubes->GetData(), nullptr);

    // Without device support nothing is sent.
    GetGraphicsCaps().supports2DArrayTextures = false;
    GetGraphicsCaps().supportsCubemapArrayTextures = false;
    // Both textures still hold pixels from before, so the counts stay at 1 because of the flags
    // alone.
    array->Apply(false);
    cubes->Apply(false);
    EXPECT_EQ(Calls("UploadTexture2DArray(").size(), 1u);
    EXPECT_EQ(Calls("UploadTextureCubeArray(").size(), 1u);
}

// Several rows are wrong in two ways, to fix which check answers first: width before height, and
// height before cube count. A cube uses six slices, so 2048 slices allow 2048 / 6 = 341 cubes.
TEST_F(TextureArrayTest, CubemapArrayCreationRulesComeInOrder)
{
    struct Case
    {
        int32_t width, height, count, format, slices;
        const char* message;
    };
    const Case cases[] = {
        {16, 16, 1, 200, 2048, "Invalid texture format (200) for TextureCubeArray"},
        {0, 5000, 1, kTexFormatRGBA32, 2048, "TextureCubeArray has out of range width (got 0 max supported 4096)"},
        {16, 5000, 0, kTexFormatRGBA32, 2048, "TextureCubeArray has out of range height (got 5000 max supported 4096)"},
        {256, 256, 1000, kTexFormatRGBA32, 2048,
         "TextureCubeArray has out of range cubemap count (got 1000 max supported 341)"},
        {256, 256, 0, kTexFormatRGBA32, 2048,
         "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {256, 256, 1100, kTexFormatRGBA32, 8192, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // The last row raises this to 8192 so that 1100 cubes pass the count check and reach the
        // size check. With mips a 256 face takes 349524 bytes, and 6600 faces about 2.3 billion,
        // over 2 GB; level 0 alone would stay below it.
        GetGraphicsCaps().maxTextureArraySlices = c.slices;
        LogCapture logs;
        CubemapArray* texture = MakeTexture<CubemapArray>();
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.count, TextureFormat(c.format), true));
        EXPECT_EQ(logs.Count(c.message), 1);
        // Exactly one message means that creation stops at its first failed check.
        EXPECT_EQ(logs.Get().size(), 1u);
        EXPECT_EQ(texture->GetData(), nullptr);
    }
    GetGraphicsCaps().supportsCubemapArrayTextures = false;
    LogCapture logs;
    EXPECT_FALSE(MakeTexture<CubemapArray>()->InitTexture(16, 16, 1, kTexFormatRGBA32, false));
    EXPECT_EQ(logs.Count("TextureCubeArray is not supported on this platform/GPU"), 1);

    // The height is only checked: faces are width x width.
    GetGraphicsCaps().supportsCubemapArrayTextures = true;
    CubemapArray* texture = MakeTexture<CubemapArray>();
    // A height of 8 passes the range check, but the data height comes out as 16. Two cubes make 12
    // square faces, each counted as one device image.
    ASSERT_TRUE(texture->InitTexture(16, 8, 2, kTexFormatRGBA32, false));
    EXPECT_EQ(texture->GetDataHeight(), 16);
    EXPECT_EQ(texture->GetDataSize(), 2u * 6u * 16u * 16u * 4u);
    EXPECT_EQ(texture->GetDeviceImageCount(), 12);
    EXPECT_EQ(texture->GetDimension(), kTexDimCubeArray);
}

// Arguments run count, buffer, face, cube, mip, with the face ahead of the cube. Swapping those
// two would still compile, as both are plain integers here.
TEST_F(TextureArrayTest, CubemapArrayPixelsAddressOneFaceAndChecksFailInOrder)
{
    CubemapArray* texture = MakeTexture<CubemapArray>();
    ASSERT_TRUE(texture->InitTexture(16, 16, 2, kTexFormatRGBA32, true));
    // A new array reads back as all ones; mip 5 of 16 texels is one texel.
    ColorRGBAf one;
    // Face 5 of cube 1 is the last face of the block, and mip 4 the last of the levels 16, 8, 4,
    // 2, 1.
    ASSERT_TRUE(texture->GetPixels(1, &one, 5, 1, 4));
    EXPECT_EQ(one.r, 1.0f);
    EXPECT_EQ(one.a, 1.0f);
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    ASSERT_TRUE(texture->SetPixels32(4, colors, 3, 1, 3));
    // Cube 1 face 3 is face 9 of the block; its mip 3 follows 16² + 8² + 4².
    const size_t at = 9 * size_t(texture->GetFaceSize()) + (256 + 64 + 16) * 4;
    EXPECT_EQ(texture->GetData()[at], 1);
    EXPECT_EQ(texture->GetData()[at - 1], 0xFF);

    LogCapture logs;
    ColorRGBA32 back[4];
    EXPECT_FALSE(texture->GetPixels32(4, back, 6, 0, 0));
    EXPECT_EQ(logs.Count("Invalid CubemapArray face 6"), 1);
    EXPECT_FALSE(texture->GetPixels32(4, back, 0, 2, 0));
    EXPECT_EQ(logs.Count("Invalid CubemapArray array element (has 2 elements, got index 2)"), 1);
    EXPECT_FALSE(texture->GetPixels32(4, back, 0, 0, 5));
    EXPECT_EQ(logs.Count("Invalid CubemapArray mip level (has 5 mips, got mip 5)"), 1);
    // Mip 3 is 2x2 and needs four pixels. The variable passed holds just one, so the refusal has
    // to come before anything is copied.
    EXPECT_FALSE(texture->GetPixels(3, &one, 0, 0, 3));
    EXPECT_EQ(logs.Count("GetPixels called with insufficient pixel buffer size (3), must be at least 2x2"), 1);
    EXPECT_FALSE(MakeTexture<CubemapArray>()->GetPixels32(4, back, 0, 0, 0));
    EXPECT_EQ(logs.Count("CubemapArray has no data"), 1);

    CubemapArray* compressed = MakeTexture<CubemapArray>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, 1, kTexFormatDXT1, true));
    // DXT1 is accepted at creation, even with a mip chain, but not for rebuilding; the call's
    // result is not checked, only its log line.
    compressed->RebuildMipMap();
    EXPECT_EQ(logs.Count("Rebuilding mipmaps of compressed CubemapArray textures is not supported"), 1);
}

// Round-trips both kinds and damages one word per entry, with values picked to get past the other
// size checks. The 2D array has 3 slices of 44 bytes, 132 in all. A depth of 5 does not divide
// 132; 24 gives whole slices of 8, too short for the chain; 144 gives slices of 48, long enough,
// but differs from the stored count of 132.
TEST_F(TextureArrayTest, StoredFormsRoundTripAndDamagedDescriptionsKeepNoPixels)
{
    Texture2DArray* array = MakeTexture<Texture2DArray>();
    array->SetName("Layers");
    ASSERT_TRUE(array->InitTexture(4, 2, 3, kTexFormatRGBA32, true));
    const std::vector<uint8_t> arrayBytes = Write(*array);
    Texture2DArray* arrayBack = Read<Texture2DArray>(arrayBytes);
    ASSERT_NE(arrayBack->GetData(), nullptr);
    EXPECT_EQ(arrayBack->GetSliceSize(), array->GetSliceSize());
    EXPECT_EQ(arrayBack->GetDepth(), 3);
    EXPECT_EQ(Write(*arrayBack), arrayBytes);
    // Words: width, height, depth, format, mips, data size.
    ExpectRefused<Texture2DArray>(arrayBytes, "Layers",
                                  {{0, 20000, "a size out of range"},
                                   {3, uint32_t(kTexFormatDXT1Crunched), "an invalid format"},
                                   {4, 4, "a mip count outside its chain"},
                                   {2, 5, "a data size that is not whole slices"},
                                   {5, 3 * 8, "a data size smaller than its mip chain"},
                                   {5, 0xFFFFFFF0u, "too many pixel bytes"},
                                   {5, 3 * 48, "a byte count that differs from its data size"}});

    CubemapArray* cubes = MakeTexture<CubemapArray>();
    cubes->SetName("Probes");
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    // This description has no height word, so its data size is word 4 instead of 5. Two cubes of
    // 64-byte faces make 768 bytes: 3 cubes would need 18 equal faces, which does not divide, and
    // 384 leaves 32 bytes per face. A side of 4 allows three mips, so 9 is refused.
    const std::vector<uint8_t> cubeBytes = Write(*cubes);
    CubemapArray* cubesBack = Read<CubemapArray>(cubeBytes);
    ASSERT_NE(cubesBack->GetData(), nullptr);
    EXPECT_EQ(cubesBack->GetFaceSize(), 64u);
    EXPECT_EQ(cubesBack->GetCubemapCount(), 2);
    EXPECT_EQ(Write(*cubesBack), cubeBytes);
    // Words: width, cube count, format, mips, data size.
    ExpectRefused<CubemapArray>(cubeBytes, "Probes",
                                {{1, 0x80000000u, "a size out of range"},
                                 {1, 3, "a data size that is not whole faces"},
                                 {4, 12 * 32, "a data size smaller than its mip chain"},
                                 {3, 9, "a mip count outside its chain"}});
}

// Stream information is set straight on a texture, and the command filled from it must cover all
// layers in one piece, with the size of a single layer beside the total.
TEST_F(TextureArrayTest, StreamedCommandsDescribeTheWholeBlock)
{
    const texturetest::ScopedObjectStore store;
    StreamingInfo stream;
    stream.path = "archive:/cab/layers.resS";
    stream.offset = 16;

    Texture2DArray* array = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    stream.size = 3 * 64;
    array->GetStreamData() = stream;
    AsyncUploadCommand command;
    array->FillUploadCommand(command);
    EXPECT_FALSE(command.invalid);
    EXPECT_EQ(command.dataSize, 192u);
    EXPECT_EQ(command.sliceDataSize, 64u);
    EXPECT_EQ(command.depth, 3);
    EXPECT_EQ(command.fileOffset, 16u);
    // Filling the command is enough for the texture to count as uploaded.
    EXPECT_TRUE(array->IsUploaded());

    CubemapArray* cubes = MakeTexture<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    stream.size = 12 * 64;
    cubes->GetStreamData() = stream;
    AsyncUploadCommand cubeCommand;
    cubeCommand.dataWidth = cubeCommand.dataHeight = 4;
    cubes->FillUploadCommand(cubeCommand);
    EXPECT_FALSE(cubeCommand.invalid);
    EXPECT_EQ(cubeCommand.dataSize, 12u * 64u);
    EXPECT_EQ(cubeCommand.sliceDataSize, 64u);
    EXPECT_EQ(cubeCommand.cubeCount, 2);
    // Depth counts faces, not cubes: 2 x 6 = 12, each 64 bytes of the 768.
    EXPECT_EQ(cubeCommand.depth, 12);

    // Fewer streamed bytes than the block are refused.
    stream.size = 12 * 64 - 1;
    cubes->GetStreamData() = stream;
    AsyncUploadCommand shorter;
    cubes->FillUploadCommand(shorter);
    EXPECT_TRUE(shorter.invalid);
}
} // namespace
