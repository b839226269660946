// Sparse textures: creation's refusals and mip counts, the tile checks and
// the tile sizes sent to the device, colour conversion of a tile, unloading,
// and the stored description with its refusal of bad values.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/SparseTexture.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

class SparseTextureTest : public TextureFixture
{
protected:
    // The base set-up runs first and the caps are changed on top of it. RGB565 is not switched on
    // here, which one of the refusal cases relies on.
    void SetUp() override
    {
        TextureFixture::SetUp();
        GetGraphicsCaps().supportsSparseTextures = 1;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBA32] = true;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat] = true;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = true;
    }
    // Creates a texture that is expected to succeed. A mip count of -1 asks for the whole chain. A
    // refusal is reported as a test failure, but the pointer is still returned.
    SparseTexture* Made(int32_t width, int32_t height, TextureFormat format = kTexFormatRGBA32, int32_t mips = -1)
    {
        SparseTexture* texture = MakeTexture<SparseTexture>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips, false));
        return texture;
    }
};

TEST_F(SparseTextureTest, CreationRefusesBadArgumentsAndKeepsTheChain)
{
    struct Refusal
    {
        int32_t width, height;
        TextureFormat format;
        const char* text;
    };
    // Each row has one thing wrong. 16385 is one above the largest accepted side, which the 16384
    // wide texture further down shows to be valid.
    const Refusal refusals[] = {
        {16385, 64, kTexFormatRGBA32, "SparseTexture has out of range width / height"},
        {64, 0, kTexFormatRGBA32, "SparseTexture has out of range width / height"},
        {64, 64, TextureFormat(200), "Invalid texture format for SparseTexture"},
        {64, 64, kTexFormatRGB565, "SparseTexture format is not supported on this platform"},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.text);
        LogCapture logs;
        EXPECT_FALSE(MakeTexture<SparseTexture>()->InitTexture(r.width, r.height, r.format, 1, false));
        EXPECT_EQ(logs.Count(r.text), 1);
    }
    struct Chain
    {
        int32_t requested, kept;
    };
    // A side of 1024 has 11 levels, from 1024 down to 1. A request of 100 is cut to 11, 0 is
    // raised to 1, -1 gives the full chain and 4 stays as it is.
    for (const Chain c : {Chain{100, 11}, Chain{0, 1}, Chain{-1, 11}, Chain{4, 4}})
        EXPECT_EQ(Made(1024, 1024, kTexFormatRGBA32, c.requested)->GetMipmapCount(), c.kept) << c.requested;
    SparseTexture* widest = Made(16384, 16, kTexFormatRGBA32, 1);
    EXPECT_TRUE(widest->IsCreated());
    EXPECT_EQ(widest->GetTileWidth(), 256);
    EXPECT_EQ(widest->GetStoredColorSpace(), 1);
    EXPECT_EQ(Texture::FindTextureByID(widest->GetTextureID()), widest);

    // The arguments are valid this time, so the refusal can only come from the missing capability.
    GetGraphicsCaps().supportsSparseTextures = 0;
    LogCapture logs;
    EXPECT_FALSE(MakeTexture<SparseTexture>()->InitTexture(64, 64, kTexFormatRGBA32, 1, false));
    EXPECT_EQ(logs.Count("Sparse textures are not supported"), 1);
}

TEST_F(SparseTextureTest, TilesAreCheckedAgainstMipZeroCountsAndSizedByTheirMip)
{
    // With tiles of 256 x 256 this texture has 4 x 2 tiles at mip 0, and that grid bounds the tile
    // indices at each mip.
    SparseTexture* texture = Made(1024, 512);
    // Exactly one full tile of four-byte pixels, 262144 bytes.
    const std::vector<uint8_t> bytes(256 * 256 * 4, 7);
    struct Case
    {
        int32_t tileX, tileY, mip;
        size_t size;
        const char* text;
        const char* sent;
    };
    // Mip 5 measures 32 x 16, less than a tile, so 2048 bytes are enough. Tile X 3 is accepted
    // there because the index is held against the four columns of mip 0, while 4 is refused. The
    // chain has levels 0 to 10, which makes 11 the first invalid mip.
    const Case cases[] = {
        {3, 0, 5, 32 * 16 * 4, nullptr, " 3 0 5, data 2048)"},
        {3, 1, 0, bytes.size(), nullptr, " 3 1 0, data 262144)"},
        {4, 0, 5, bytes.size(), "Invalid tile X index for sparse texture tile upload", nullptr},
        {0, 2, 0, bytes.size(), "Invalid tile Y index for sparse texture tile upload", nullptr},
        {-1, 0, 0, bytes.size(), "Invalid tile X index for sparse texture tile upload", nullptr},
        {0, 0, 11, bytes.size(), "Invalid mip level for sparse texture tile upload", nullptr},
        {0, 0, 0, 100, "Not enough data passed for sparse texture tile upload", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : c.sent);
        LogCapture logs;
        device.log.clear();
        EXPECT_EQ(texture->UploadTile(c.tileX, c.tileY, c.mip, bytes.data(), c.size), c.text == nullptr);
        const std::vector<std::string> sent = Calls("UploadSparseTextureTile");
        // A refused tile must not reach the device, and an accepted one reaches it exactly once.
        ASSERT_EQ(sent.size(), c.sent != nullptr ? 1u : 0u);
        if (c.sent != nullptr)
        {
            EXPECT_NE(sent[0].find(c.sent), std::string::npos) << sent[0];
        }
        if (c.text != nullptr)
        {
            EXPECT_EQ(logs.Count(c.text), 1);
        }
    }
    // A null tile releases it.
    device.log.clear();
    // Null data passes although its size is 0, so the size check applies only to tiles that carry
    // data.
    EXPECT_TRUE(texture->UploadTile(0, 0, 0, nullptr, 0));
    ASSERT_EQ(Calls("UploadSparseTextureTile").size(), 1u);
    EXPECT_NE(Calls("UploadSparseTextureTile")[0].find("null 0"), std::string::npos);

    // Before creation, and after unloading, tiles are refused.
    LogCapture logs;
    EXPECT_FALSE(MakeTexture<SparseTexture>()->UploadTile(0, 0, 0, bytes.data(), bytes.size()));
    texture->UnloadFromGfxDevice(false);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_FALSE(texture->UploadTile(0, 0, 0, bytes.data(), bytes.size()));
    // The count of two covers both refusals: the texture that was never initialised and the one
    // that was unloaded.
    EXPECT_EQ(logs.Count("Uploading sparse texture tile before the texture is initialized!"), 2);
}

TEST_F(SparseTextureTest, ColourTilesAreConvertedToTheFormat)
{
    // Tiles of 2 x 2 let four colours fill one tile. The size is set before the textures are made.
    device.sparseTileWidth = device.sparseTileHeight = 2;
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(255, 0, 51, 255));
    SparseTexture* floats = Made(8, 8, kTexFormatRGBAFloat);
    ASSERT_TRUE(floats->UpdateTile(1, 1, 0, colors.data(), colors.size()));
    // Four pixels of four floats each, 64 bytes in all. The blue value 51 becomes 51 / 255 = 0.2.
    ASSERT_EQ(device.lastSparseTile.size(), 4u * 16u);
    float first[4];
    std::memcpy(first, device.lastSparseTile.data(), sizeof(first));
    EXPECT_FLOAT_EQ(first[0], 1.0f);
    EXPECT_FLOAT_EQ(first[1], 0.0f);
    EXPECT_FLOAT_EQ(first[2], 0.2f);
    EXPECT_FLOAT_EQ(first[3], 1.0f);

    SparseTexture* bytes = Made(8, 8);
    ASSERT_TRUE(bytes->UpdateTile(0, 0, 0, colors.data(), colors.size()));
    // RGBA32 has the same byte order as the source colours, so the tile arrives unchanged.
    EXPECT_EQ(device.lastSparseTile,
              std::vector<uint8_t>({255, 0, 51, 255, 255, 0, 51, 255, 255, 0, 51, 255, 255, 0, 51, 255}));
    LogCapture logs;
    // Three colours are one short of a tile. The DXT1 call after it passes enough colours, so its
    // refusal is due to the compressed format alone.
    EXPECT_FALSE(bytes->UpdateTile(0, 0, 0, colors.data(), 3));
    EXPECT_FALSE(Made(8, 8, kTexFormatDXT1)->UpdateTile(0, 0, 0, colors.data(), colors.size()));
    EXPECT_EQ(logs.Count("Not enough data passed for sparse texture tile upload"), 1);
    EXPECT_EQ(logs.Count("Can't upload color data into a compressed sparse texture"), 1);
}

TEST_F(SparseTextureTest, TheStoredDescriptionReadsBackWithoutADeviceTexture)
{
    // Three levels are asked for where the full chain has ten, so a reader that recomputed the
    // count instead of taking the stored one would be noticed.
    SparseTexture* texture = Made(512, 256, kTexFormatRGBA32, 3);
    const std::vector<uint8_t> bytes = Write(*texture);
    SparseTexture* read = Read<SparseTexture>(bytes);
    EXPECT_EQ(read->GetDataWidth(), 512);
    EXPECT_EQ(read->GetDataHeight(), 256);
    EXPECT_EQ(read->GetMipmapCount(), 3);
    EXPECT_EQ(read->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(read->GetStoredColorSpace(), 1);
    EXPECT_FALSE(read->IsCreated());

    // Width, height, mip count, format: each out of range drops the
    // description with an error.
    const size_t start = DescriptionStart(bytes);
    // The four fields are consecutive four-byte words, and each round damages one of them in a
    // fresh copy.
    for (const size_t field : {start, start + 4, start + 8, start + 12})
    {
        std::vector<uint8_t> bad = bytes;
        // The largest positive 32-bit value lies beyond the limit of each of the four fields.
        PutWord(bad, field, 0x7FFFFFFF);
        LogCapture logs;
        SparseTexture* dropped = Read<SparseTexture>(bad);
        EXPECT_EQ(logs.Count("Corrupt texture"), 1) << field;
        // After a refusal nothing of the stored description is left: the width is 0 and the mip
        // count is back at 1.
        EXPECT_EQ(dropped->GetDataWidth(), 0);
        EXPECT_EQ(dropped->GetMipmapCount(), 1);
    }
}
} // namespace
