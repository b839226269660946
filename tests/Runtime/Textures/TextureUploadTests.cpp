// The direct upload of Texture2D, read from the test device's call log: mip
// skipping by the master limit and the device's largest size, the fallback
// texel, the padded copies under the two ids, lightmap format 6 and the
// colour space handed to the device, crunch
// failures, the release of non-readable pixels after the device's reference
// and the unload of both device textures.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Textures/TextureDecrunch.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using texturetest::TextureFixture;

class TextureUploadTest : public TextureFixture
{
protected:
    // An RGBA32 texture whose red channel is 2x and green channel y at
    // level 0.
    Texture2D* MakeGradient(int32_t width, int32_t height, bool mips)
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, mips ? kTextureCreateMipMap : 0u));
        uint8_t* pixels = texture->GetTextureData()->data.data();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                uint8_t* p = pixels + (size_t(y) * width + x) * 4;
                p[0] = uint8_t(2 * x);
                p[1] = uint8_t(y);
                p[2] = 7;
                p[3] = 255;
            }
        return texture;
    }
    std::string Id(TextureID id) const { return "UploadTexture2D(id=" + std::to_string(id) + ","; }
    // The one 2D upload the texture's direct upload makes (empty when it
    // makes another number of them).
    std::string UploadOnce(Texture2D& texture)
    {
        device.log.clear();
        texture.UploadTexture(false);
        const std::vector<std::string> uploads = Calls("UploadTexture2D(");
        EXPECT_EQ(uploads.size(), 1u);
        return uploads.size() == 1 ? uploads[0] : std::string();
    }
    static bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }
};

TEST_F(TextureUploadTest, SkipMipLevelsKeepsTheTopLevelAtLeastEightPixelsAndWithinTheDevice)
{
    struct Case
    {
        int32_t width, height, mips, limit, maxSize;
        bool fits;
        int32_t skipped, outWidth, outHeight;
    };
    const Case cases[] = {
        {256, 256, 9, 2, 4096, true, 2, 64, 64},    // the limit as asked
        {256, 256, 9, 6, 4096, true, 5, 8, 8},      // reduced to 5: stops at 8 x 8
        {16, 16, 5, 3, 4096, true, 1, 8, 8},        // reduced to 1
        {8192, 64, 14, 0, 4096, true, 1, 4096, 32}, // the device's largest size
        {8192, 64, 1, 0, 4096, false, 0, 8192, 64}, // nothing to skip to
        {256, 4, 9, 2, 4096, true, 0, 256, 4},      // already below 8 high
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        uint64_t offset = 0;
        int32_t width = c.width, height = c.height, skipped = -1;
        EXPECT_EQ(SkipMipLevels(c.limit, kTexFormatRGBA32, c.mips, offset, width, height, skipped), c.fits)
            << c.width << "x" << c.height << " limit " << c.limit;
        EXPECT_EQ(skipped, c.skipped) << c.width << "x" << c.height << " limit " << c.limit;
        EXPECT_EQ(width, c.outWidth);
        EXPECT_EQ(height, c.outHeight);
        EXPECT_EQ(offset, uint64_t(CalculateMipChainSize(c.width, c.height, kTexFormatRGBA32, c.skipped)));
    }
}

TEST_F(TextureUploadTest, MasterLimitAndDeviceSizeChooseTheUploadedChain)
{
    Texture::SetMasterTextureLimit(2, false);
    Texture2D* texture = MakeGradient(256, 256, true);
    ASSERT_EQ(texture->GetMipmapCount(), 9);
    texture->UploadTexture(false);
    std::vector<std::string> uploads = Calls("UploadTexture2D(");
    ASSERT_EQ(uploads.size(), 1u);
    const uint64_t skippedBytes = uint64_t(CalculateMipChainSize(256, 256, kTexFormatRGBA32, 2));
    const uint64_t chainBytes = uint64_t(CalculateMipChainSize(256, 256, kTexFormatRGBA32, 9));
    EXPECT_EQ(uploads[0].find(Id(texture->GetTextureID())), 0u);
    EXPECT_TRUE(Has(uploads[0], "size=" + std::to_string(chainBytes - skippedBytes) + ","));
    EXPECT_TRUE(Has(uploads[0], "64x64, format=4, mips=7, flags=3)")) << uploads[0];
    Texture::SetMasterTextureLimit(0, false);

    // Wider than the device: with mips the first level that fits, without
    // them the grey fallback texel.
    GetGraphicsCaps().maxTextureSize = 64;
    device.log.clear();
    MakeGradient(128, 16, true)->UploadTexture(false);
    uploads = Calls("UploadTexture2D(");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(Has(uploads[0], "64x8, format=4, mips=7,")) << uploads[0];

    device.log.clear();
    MakeGradient(128, 16, false)->UploadTexture(false);
    uploads = Calls("UploadTexture2D(");
    ASSERT_EQ(uploads.size(), 1u);
    const uint8_t texel[4] = {255, 128, 128, 255};
    char sum[16];
    std::snprintf(sum, sizeof(sum), "%08x", gfxtest::TestGfxDevice::Checksum(texel, 4));
    EXPECT_TRUE(Has(uploads[0], std::string("size=4, sum=") + sum + ", 1x1, format=5, mips=1,")) << uploads[0];
}

TEST_F(TextureUploadTest, NPOTTextureOnALimitedDeviceGetsAResampledAndAPaddedCopy)
{
    GetGraphicsCaps().npotSupport = 1;
    device.keepUploadBytes = true;
    Texture2D* texture = MakeGradient(100, 60, true);
    ASSERT_EQ(texture->GetGPUWidth(), 128);
    ASSERT_EQ(texture->GetGPUHeight(), 64);
    ASSERT_EQ(texture->GetMipmapCount(), 8);
    texture->UploadTexture(false);

    const std::vector<std::string> uploads = Calls("UploadTexture2D(");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].find(Id(texture->GetSecondTextureID())), 0u);
    EXPECT_EQ(uploads[1].find(Id(texture->GetSecondTextureID())), 0u);
    EXPECT_TRUE(Has(uploads[0], "128x64, format=4, mips=8, flags=3)")) << uploads[0];
    EXPECT_TRUE(Has(uploads[1], "128x64, format=4, mips=8, flags=1)")) << uploads[1];
    EXPECT_TRUE(texture->UsesSecondTextureID());
    EXPECT_EQ(texture->GetTextureID(), texture->GetSecondTextureID());
    EXPECT_EQ(Texture::FindTextureByID(texture->GetSecondTextureID()), texture);
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f / 100.0f);
    EXPECT_FLOAT_EQ(y, 1.0f / 60.0f);

    // Under the first id the image is stretched over 128 x 64 (bilinear);
    // under the second it is copied unscaled, its last column repeated.
    ASSERT_EQ(device.uploadBytes.size(), 2u);
    auto red = [](const std::vector<uint8_t>& bytes, int32_t px, int32_t py)
    { return int32_t(bytes[(size_t(py) * 128 + px) * 4]); };
    const std::vector<uint8_t>& stretched = device.uploadBytes[0];
    const std::vector<uint8_t>& padded = device.uploadBytes[1];
    EXPECT_EQ(red(padded, 50, 10), 100);
    EXPECT_EQ(red(padded, 99, 10), 198);
    EXPECT_EQ(red(padded, 120, 10), 198);
    EXPECT_NEAR(red(stretched, 64, 10), 100, 3);
    EXPECT_NEAR(red(stretched, 127, 10), 198, 3);
}

TEST_F(TextureUploadTest, BlockFormatsOffTheBlockGridArePaddedEvenWithFullNPOT)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(30, 30, kTexFormatDXT1, 0));
    texture->UploadTexture(false);
    const std::vector<std::string> uploads = Calls("UploadTexture2D(");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].find(Id(texture->GetSecondTextureID())), 0u);
    EXPECT_EQ(uploads[1].find(Id(texture->GetSecondTextureID())), 0u);
    // The decoded copy takes RGBA32's own device size; the block copy is
    // padded to whole blocks and becomes the sampled one.
    EXPECT_TRUE(Has(uploads[0], "30x30, format=4, mips=1,")) << uploads[0];
    EXPECT_TRUE(Has(uploads[1], "size=512,")) << uploads[1];
    EXPECT_TRUE(Has(uploads[1], "32x32, format=10, mips=1,")) << uploads[1];
    EXPECT_EQ(texture->GetTextureID(), texture->GetSecondTextureID());
}

TEST_F(TextureUploadTest, LightmapFormatSixUploadsOnlyThePaddedCopy)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = MakeGradient(100, 60, true);
    texture->SetLightmapFormatApply(6);
    const std::string upload = UploadOnce(*texture);
    EXPECT_EQ(upload.find(Id(texture->GetTextureID())), 0u);
    EXPECT_TRUE(Has(upload, "128x64, format=4, mips=8,")) << upload;
    EXPECT_TRUE(Has(upload, ", usage=6, colorSpace=0)")) << "the usage mode reaches the device: " << upload;
    EXPECT_FALSE(texture->UsesSecondTextureID());
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(y, 1.0f / 64.0f);
}

// The colour space the texture is sampled in reaches the device with its
// upload: the stored one in the linear colour space, 0 in the gamma one.
TEST_F(TextureUploadTest, TheEffectiveColorSpaceTravelsWithTheUpload)
{
    for (int32_t active : {1, 0})
    {
        SetActiveColorSpaceProvider(active == 1 ? +[] { return 1; } : +[] { return 0; });
        Texture2D* texture = MakeGradient(16, 16, false);
        texture->SetStoredColorSpace(1);
        const std::string upload = UploadOnce(*texture);
        EXPECT_EQ(Has(upload, ", usage=0, colorSpace=1)"), active == 1) << upload;
    }
    SetActiveColorSpaceProvider(nullptr);
}

TEST_F(TextureUploadTest, ApplyOfACompressedTextureReportsTheMipsAndStillUploads)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatDXT1, kTextureCreateMipMap));
    LogCapture logs;
    texture->Apply();
    EXPECT_EQ(logs.Count("Rebuilding mipmaps of compressed textures is not supported"), 1);
    const std::vector<std::string> uploads = Calls("UploadTexture2D(");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(Has(uploads[0], "64x64, format=10, mips=7, flags=3)")) << uploads[0];

    // From a script, making it no longer readable: no rebuild, the pixels go
    // once the device holds its reference, and nothing is left to reload.
    device.log.clear();
    LogCapture again;
    texture->ApplyFromScript(true, true);
    EXPECT_EQ(again.Count("Rebuilding mipmaps"), 0);
    ASSERT_EQ(Calls("UploadTexture2D(").size(), 1u);
    EXPECT_TRUE(Has(Calls("UploadTexture2D(")[0], "flags=1)"));
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    EXPECT_FALSE(texture->HasReloadableData());
    EXPECT_FALSE(texture->GetIsReadable());
}

TEST_F(TextureUploadTest, NonReadablePixelsAreReleasedAfterTheDeviceTookItsReference)
{
    device.keepUploadBytes = true;
    Texture2D* texture = MakeGradient(16, 16, false);
    const SharedTextureData* data = texture->GetTextureData();
    const std::vector<uint8_t> pixels(data->data.begin(), data->data.begin() + 16 * 16 * 4);
    texture->ApplyFromScript(false, true);
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    // The device's reference is released after the upload and the sampler
    // settings, and the device saw the pixels.
    size_t upload = device.log.size(), release = device.log.size();
    for (size_t i = 0; i < device.log.size(); ++i)
    {
        if (device.log[i].rfind("UploadTexture2D(", 0) == 0)
            upload = i;
        if (device.log[i] == "ReleaseSharedGpuObject()" && release == device.log.size())
            release = i;
    }
    ASSERT_LT(upload, device.log.size());
    EXPECT_GT(release, upload);
    ASSERT_EQ(device.uploadBytes.size(), 1u);
    EXPECT_EQ(device.uploadBytes[0], pixels);

    // Dropped data keep their device copy unless all are unloaded; a reload
    // uploads nothing.
    device.log.clear();
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(Calls("DeleteTexture(").empty());
    texture->UploadToGfxDevice();
    EXPECT_TRUE(Calls("UploadTexture2D(").empty());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(Calls("DeleteTexture(").size(), 1u);
}

TEST_F(TextureUploadTest, UnloadDeletesBothDeviceTexturesAndTheUploadNeedsData)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = MakeGradient(100, 60, true);
    texture->UploadTexture(false);
    ASSERT_TRUE(texture->UsesSecondTextureID());
    device.log.clear();
    texture->UnloadFromGfxDevice(false);
    const std::vector<std::string> deletes = Calls("DeleteTexture(");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_NE(deletes[0], "DeleteTexture(id=" + std::to_string(texture->GetSecondTextureID()) + ")");
    EXPECT_EQ(deletes[1], "DeleteTexture(id=" + std::to_string(texture->GetSecondTextureID()) + ")");
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_FALSE(texture->UsesSecondTextureID());

    Texture2D* empty = MakeTexture();
    LogCapture logs;
    device.log.clear();
    empty->UploadTexture(false);
    EXPECT_EQ(logs.Count("No texture data available to upload"), 1);
    EXPECT_TRUE(Calls("UploadTexture2D(").empty());
}

TEST_F(TextureUploadTest, UndecrunchableDataIsReportedAndNotUploaded)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatDXT1Crunched, 0));
    const uint8_t junk[40] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(texture->LoadRawTextureData(junk, sizeof(junk)));
    LogCapture logs;
    texture->UploadTexture(false);
    EXPECT_EQ(logs.Count("Failed to decompress Crunch texture data (size 64x64 format 28 mips 1)"), 1);
    EXPECT_TRUE(Calls("UploadTexture2D(").empty());
}
} // namespace
