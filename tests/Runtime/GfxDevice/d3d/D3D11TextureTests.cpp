/*
 * Uploads, copies, binds and deletes textures through the Direct3D 11 back end, then checks what
 * reached the d3d11kit device underneath. The fixture's helpers start that device at a chosen
 * feature level, switch on sampled formats and read back a subresource's bytes. Expectations come
 * from three places: the kit's state record of descriptions, views and calls, the texture bytes it
 * holds, and the messages written to the log or console. The record grows until ClearStateRecord,
 * so a test clears it before counting the calls of one step. Capabilities and the feature level
 * have to be set before the upload they are meant to affect, because the upload picks its format
 * and path from them.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Textures.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Support/LogCapture.h"

namespace
{
// A 4 x 4 DXT1 block of one colour (RGB565 `color`, indices 0).
std::vector<uint8_t> SolidDxt1(uint16_t color)
{
    // The block holds the first colour low byte first, then a zero second colour and four index
    // bytes of 0, which select the first colour for all 16 pixels. 0xF800 gives 00 F8 00 00 00 00
    // 00 00, a pure red block.
    return {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), 0, 0, 0, 0, 0, 0};
}

// Bytes count up from `start` and wrap after 255, so a read-back byte shows which source offset it
// came from, modulo 256. Ramp(4, 254) would give 254, 255, 0, 1.
std::vector<uint8_t> Ramp(size_t size, uint8_t start = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(start + i);
    return bytes;
}

class D3D11Textures : public D3D11ShadingFixture
{
protected:
    // Starts a device of the given level. A test may call it again midway to go on with another
    // level, as the volume and format tests do.
    void StartAt(int32_t level, bool tiled = false)
    {
        d3d11kit::DeviceProfile profile;
        // The back end asks for 10.0 and up; a driver may report less.
        profile.hardwareLevels = {std::max<int32_t>(level, d3d11::kFeatureLevel10_0)};
        // The level under test goes in here unclamped. For 9.3 the hardware list above holds 10.0,
        // so creation can succeed, while the device still reports 9.3 to the code that picks
        // formats.
        profile.reportedLevel = level;
        // Tiled resources need the second version of both the device and context interfaces as
        // well as a non-zero tier, so the three are switched together.
        profile.hasDevice2 = profile.hasContext2 = tiled;
        profile.tiledResourcesTier = tiled ? 1 : 0;
        Start(profile);
    }
    // The formats the device samples, as its capabilities would say.
    static void Samples(std::initializer_list<int32_t> formats)
    {
        // Flags are only switched on here, so calls within a test add up: a format named earlier
        // stays sampled for later uploads.
        for (int32_t format : formats)
            GetGraphicsCaps().supportsTextureFormat[format] = true;
    }
    // Null means the id has no texture, which the tests use to tell a refused upload from a
    // successful one.
    d3d11::Unknown* Native(TextureID id) { return static_cast<d3d11::Unknown*>(Device().GetNativeTexturePointer(id)); }
    // Returns a copy, so the result stays valid after later uploads. A subresource without bytes
    // gives an empty vector, which fails the comparison instead of crashing. Subresources count
    // mips first: slice x mips + mip.
    std::vector<uint8_t> Bytes(TextureID id, uint32_t subresource, uint32_t* pitch = nullptr)
    {
        const std::vector<uint8_t>* bytes = d3d11kit::GetTextureBytes(Native(id), subresource, pitch);
        return bytes != nullptr ? *bytes : std::vector<uint8_t>();
    }
    // What the device printed to the console while `run` ran.
    static std::string Printed(const std::function<void()>& run)
    {
        // Google Test allows one stdout capture at a time, so `run` must not capture stdout
        // itself.
        testing::internal::CaptureStdout();
        run();
        return testing::internal::GetCapturedStdout();
    }
    // Descriptions stand in order of creation, staging textures included: after a staged upload to
    // a new id, front() is the texture and back() its staging texture. The reference follows the
    // live record, so ClearStateRecord empties what it shows.
    const std::vector<d3d11::Texture2DDesc>& Made() const { return d3d11kit::GetStateRecord().textures; }
};

TEST_F(D3D11Textures, UploadFormatsKeepTheLevelsSubstitutesAndReportUnknownFormats)
{
    struct Case
    {
        // The level belongs to the case because the same format can map differently: format 1
        // gives 65 at 10.0 but 28 at 9.3, and format 9 gives 56 at 9.3 but 28 at 9.1.
        int32_t level;
        int32_t format;
        // Expected format, linear device format and sRGB device format. Where the last two are
        // equal, as in {14, 87, 87}, the colour space makes no difference to the upload.
        UploadFormatD3D11 entry;
    };
    const Case cases[] = {
        {d3d11::kFeatureLevel11_0, 4, {4, 28, 29}},   {d3d11::kFeatureLevel11_0, 3, {3, 28, 29}},
        {d3d11::kFeatureLevel10_0, 1, {1, 65, 65}},   {d3d11::kFeatureLevel9_3, 1, {1, 28, 28}},
        {d3d11::kFeatureLevel9_1, 9, {9, 28, 28}},    {d3d11::kFeatureLevel9_3, 9, {9, 56, 56}},
        {d3d11::kFeatureLevel11_0, 14, {14, 87, 87}}, {d3d11::kFeatureLevel11_0, 10, {10, 71, 72}},
        {d3d11::kFeatureLevel11_0, 25, {25, 98, 99}}, {d3d11::kFeatureLevel11_0, 24, {24, 95, 95}},
        {d3d11::kFeatureLevel11_0, 22, {22, 67, 67}}, {d3d11::kFeatureLevel11_0, 0, {-1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        StartAt(c.level);
        UploadFormatD3D11 got{};
        // The capture wraps the lookup alone, so output from starting the device does not count.
        // Format 0 has to stay silent too, although its entry is the empty {-1, 0, 0}.
        EXPECT_EQ(Printed([&] { got = GetUploadFormat(c.format); }), "") << c.format;
        EXPECT_EQ(got.format, c.entry.format) << c.format << " at " << std::hex << c.level;
        EXPECT_EQ(got.linear, c.entry.linear) << c.format << " at " << std::hex << c.level;
        EXPECT_EQ(got.srgb, c.entry.srgb) << c.format << " at " << std::hex << c.level;
    }
    // These values, unlike format 0, print a message. The lookup still returns an entry, whose
    // device format 0 tells the caller there is nothing to create.
    for (int32_t unknown : {30, 61, 62})
    {
        UploadFormatD3D11 got{};
        EXPECT_EQ(Printed([&] { got = GetUploadFormat(unknown); }),
                  "Invalid argument passed to GetUploadFormat. Returning unknown\n");
        EXPECT_EQ(got.linear, 0u);
    }
}

TEST(D3D11FormatGroups, CopiesStayInsideTheBaseFormatsGroup)
{
    // Pairs of a device format and its expected group. Groups are not plain number ranges: 87, 88
    // and 93 belong to 90, while 89 between them is a group of its own. Formats without relatives,
    // such as 66, return themselves.
    const std::pair<uint32_t, int32_t> cases[] = {{29, 27}, {30, 27}, {27, 27}, {71, 70}, {77, 76}, {19, 19},
                                                  {21, 21}, {87, 90}, {88, 90}, {89, 89}, {93, 90}, {95, 94},
                                                  {99, 97}, {26, 26}, {0, 0},   {66, 66}};
    for (const auto& c : cases)
        EXPECT_EQ(GetD3D11FormatGroup(c.first), c.second) << c.first;
}

TEST(D3D11TextureRecords, BlocksOf255RecordsReuseTheirFreeRecords)
{
    TextureRecordPoolD3D11 pool;
    std::vector<TextureD3D11*> taken;
    // One record more than a block holds: 255 fill the first block and the last one opens the
    // second. The pointers are kept because records must not move when a block is added.
    for (int32_t i = 0; i < 256; ++i)
        taken.push_back(pool.Allocate(FreshTextureRecordD3D11()));
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(pool.GetLiveCount(), 256);
    // Marks the record before it is freed, so that the format check after reuse proves the new
    // contents replaced the old ones.
    taken[7]->format = 99;
    pool.Free(taken[7]);
    // The last block used still has room: the freed record waits until it
    // is full.
    EXPECT_NE(pool.Allocate(FreshTextureRecordD3D11()), taken[7]);
    // The second block held one record from the loop above and one from the check just before; 253
    // more make 255 and fill it. Only the freed record is left, so the next Allocate has to return
    // it without opening a third block.
    for (int32_t i = 0; i < 253; ++i)
        pool.Allocate(FreshTextureRecordD3D11());
    TextureD3D11* again = pool.Allocate(FreshTextureRecordD3D11());
    EXPECT_EQ(again, taken[7]);
    EXPECT_EQ(again->format, 0u);
    EXPECT_EQ(again->sampler.filterMode, 1);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    TextureD3D11 outside{};
    // A record from outside the blocks is ignored. Without that check the live count would drop
    // below 510, which is both blocks full, 2 x 255.
    pool.Free(&outside);
    EXPECT_EQ(pool.GetLiveCount(), 510);
}

TEST_F(D3D11Textures, RGBA32GoesUpAsInitialDataAndRGB24ThroughConvertingStaging)
{
    const std::vector<uint8_t> rgba = Ramp(4 * 4 * 4 + 2 * 2 * 4);
    // The second argument is the texture dimension, 2 here. The data holds both mips back to back:
    // 64 bytes for 4 x 4 and 16 for 2 x 2.
    m_Device->UploadTexture2D(11, 2, rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 2, 0);
    ASSERT_NE(Native(11), nullptr);
    EXPECT_EQ(d3d11kit::GetDebugName(Native(11)), "Texture2D-11-4x4");
    EXPECT_EQ(Bytes(11, 0), std::vector<uint8_t>(rgba.begin(), rgba.begin() + 64));
    EXPECT_EQ(Bytes(11, 1), std::vector<uint8_t>(rgba.begin() + 64, rgba.end()));
    // A new texture whose data needs no conversion gets its contents at creation, so nothing is
    // mapped and a single texture is created.
    EXPECT_EQ(CountCalls("Map "), 0u);
    ASSERT_EQ(Made().size(), 1u);
    EXPECT_EQ(Made()[0].format, 28u);
    EXPECT_EQ(Made()[0].bindFlags, static_cast<uint32_t>(d3d11::kBindShaderResource));

    // Three RGB pixels a row: the staging rows are wider than the data's.
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    m_Device->UploadTexture2D(12, 2, rgb.data(), rgb.size(), 3, 2, kTexFormatRGB24, 1, 0);
    uint32_t pitch = 0;
    const std::vector<uint8_t> got = Bytes(12, 0, &pitch);
    // Three pixels of four bytes give 12, against 9 bytes a row in the source. The whole-buffer
    // comparison below relies on this pitch, since any row padding would shift the second row.
    ASSERT_EQ(pitch, 12u);
    EXPECT_EQ(got, std::vector<uint8_t>(
                       {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));
    EXPECT_EQ(Made().back().usage, static_cast<uint32_t>(d3d11::kUsageStaging));
    EXPECT_EQ(CountCalls("CopySubresourceRegion " + d3d11kit::GetDebugName(Native(12)) + " 0 0 0"), 1u);
    // The counter takes the source size, 3 x 2 x 3 = 18, not the 24 bytes written after
    // conversion.
    EXPECT_EQ(Device().GetStagedUploadBytes(), 18u);
}

TEST_F(D3D11Textures, BlockMipsStageThroughA4x4TextureIntoItsMipOfTheRightSize)
{
    // Without this the device counts as not sampling DXT1, and the upload would be decoded to
    // RGBA32 instead of staying in blocks.
    Samples({kTexFormatDXT1});
    std::vector<uint8_t> chain;
    for (uint16_t color : {0xF800, 0x07E0, 0x001F})
        for (uint8_t byte : SolidDxt1(color))
            chain.push_back(byte);
    // Mips of 4 x 4, 2 x 2 and 1 x 1 each take one whole 8-byte block, 24 bytes in all. The id is
    // new, so they go in as initial data.
    m_Device->UploadTexture2D(11, 2, chain.data(), chain.size(), 4, 4, kTexFormatDXT1, 3, 0);
    EXPECT_EQ(CountCalls("Map "), 0u);
    d3d11kit::ClearStateRecord();
    // Again on the same texture: every mip through staging.
    m_Device->UploadTexture2D(11, 2, chain.data(), chain.size(), 4, 4, kTexFormatDXT1, 3, 0);
    ASSERT_EQ(Made().size(), 3u);
    for (uint32_t mip = 0; mip < 3; ++mip)
    {
        EXPECT_EQ(Made()[mip].width, 4u);
        EXPECT_EQ(Made()[mip].height, 4u);
        // Direct3D 11 wants the top level of a block-compressed texture in multiples of 4, so a 2
        // x 2 or 1 x 1 staging texture cannot be created. A 4 x 4 one with mip + 1 levels contains
        // the needed size: its level 2 is 4 >> 2 = 1 pixel wide.
        EXPECT_EQ(Made()[mip].mipLevels, mip + 1);
        EXPECT_EQ(Made()[mip].format, 71u);
        EXPECT_EQ(Bytes(11, mip), std::vector<uint8_t>(chain.begin() + 8 * mip, chain.begin() + 8 * mip + 8));
    }
    // The staging textures have no names: the 1 x 1 mip is their mip 2.
    EXPECT_EQ(CountCalls("Map  2 WRITE"), 1u);
    EXPECT_EQ(CountCalls("CopySubresourceRegion Texture2D-11-4x4 2 0 0  2"), 1u);
}

TEST_F(D3D11Textures, UnsampledAndDecodeOnUploadFormatsAreDecompressed)
{
    const std::vector<uint8_t> red = SolidDxt1(0xF800);
    // The device samples no DXT1: decoded to RGBA32 through a 4 x 4
    // staging texture, only the texture's 2 x 2 copied.
    m_Device->UploadTexture2D(11, 2, red.data(), red.size(), 2, 2, kTexFormatDXT1, 1, 0);
    ASSERT_NE(Native(11), nullptr);
    // The first texture made is the destination, already in the decoded format; the last is the
    // staging texture, which keeps the full 4 x 4 block size.
    EXPECT_EQ(Made().front().format, 28u);
    EXPECT_EQ(Made().back().width, 4u);
    EXPECT_EQ(Bytes(11, 0), std::vector<uint8_t>({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(CountCalls("CopySubresourceRegion Texture2D-11-2x2 0 0 0  0 box 0 0 2 2"), 1u);

    // Sampled, but mode 2 asks for decoding where the device wants it.
    Samples({kTexFormatDXT1});
    // Decoding needs both this capability and usage mode 2. Id 12 passes mode 2 and gets 28; id 13
    // passes mode 0 and stays in blocks, with the sRGB format 72 because its last argument is 1.
    GetGraphicsCaps().supportsUsageModeDecodeOnUpload = true;
    Device().UploadTexture2DD3D11(12, 2, red.data(), red.size(), 4, 4, kTexFormatDXT1, 1, 2, 0);
    EXPECT_EQ(DescribeTextureD3D11(Native(12)).format, 28u);
    Device().UploadTexture2DD3D11(13, 2, red.data(), red.size(), 4, 4, kTexFormatDXT1, 1, 0, 1);
    EXPECT_EQ(DescribeTextureD3D11(Native(13)).format, 72u);

    // BC6H decodes to half RGBA where that is sampled, else to RGBA32.
    const std::vector<uint8_t> block(16, 0);
    // BC6H has not been marked as sampled, so it has to be decoded. The target depends on the
    // capabilities at the time of the upload, hence the same block under two ids with RGBAHalf
    // switched on in between.
    m_Device->UploadTexture2D(14, 2, block.data(), block.size(), 4, 4, kTexFormatBC6H, 1, 0);
    EXPECT_EQ(DescribeTextureD3D11(Native(14)).format, 28u);
    Samples({kTexFormatRGBAHalf});
    m_Device->UploadTexture2D(15, 2, block.data(), block.size(), 4, 4, kTexFormatBC6H, 1, 0);
    EXPECT_EQ(DescribeTextureD3D11(Native(15)).format, 10u);
}

TEST_F(D3D11Textures, R16AtLevel91BecomesGreyFromItsHighByte)
{
    StartAt(d3d11::kFeatureLevel9_1);
    // Two little-endian pixels, 0x1234 and 0x80FF. The high bytes 0x12 and 0x80 go to red, green
    // and blue, with alpha 255; the low bytes are dropped.
    const std::vector<uint8_t> r16 = {0x34, 0x12, 0xFF, 0x80};
    m_Device->UploadTexture2D(11, 2, r16.data(), r16.size(), 2, 1, kTexFormatR16, 1, 0);
    EXPECT_EQ(Bytes(11, 0), std::vector<uint8_t>({0x12, 0x12, 0x12, 255, 0x80, 0x80, 0x80, 255}));
    // Writes the second pixel's own value over itself, so the bytes stay the same. The next call
    // puts the first pixel there, which shows that a partial upload uses the same conversion and
    // leaves pixel 0 alone.
    m_Device->UploadTextureSubData2D(11, r16.data() + 2, 2, 0, 1, 0, 1, 1, kTexFormatR16);
    EXPECT_EQ(Bytes(11, 0), std::vector<uint8_t>({0x12, 0x12, 0x12, 255, 0x80, 0x80, 0x80, 255}));
    m_Device->UploadTextureSubData2D(11, r16.data(), 2, 0, 1, 0, 1, 1, kTexFormatR16);
    EXPECT_EQ(Bytes(11, 0), std::vector<uint8_t>({0x12, 0x12, 0x12, 255, 0x12, 0x12, 0x12, 255}));
}

TEST_F(D3D11Textures, BadUploadsAreRefusedOrCutAtTheirData)
{
    LogCapture log;
    const std::vector<uint8_t> rgba = Ramp(4 * 4 * 4);
    m_Device->UploadTexture2D(11, 3, rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(log.Count("Incorrect texture dimension!"), 1);
    // A zero width creates nothing, so the id stays without a native texture.
    m_Device->UploadTexture2D(11, 2, rgba.data(), rgba.size(), 0, 4, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(Native(11), nullptr);

    // Three mips asked, one mip of data: the texture is made, mip 0 staged.
    m_Device->UploadTexture2D(11, 2, rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 3, 0);
    ASSERT_NE(Native(11), nullptr);
    // Mip 0 uses up the 64 bytes. The upload stops at the first mip that lacks data and keeps what
    // came before it.
    EXPECT_EQ(log.Count("the data of texture id=11 ends before mip 1"), 1);
    EXPECT_EQ(Bytes(11, 0), rgba);

    // A region past the mip, or more than the data holds.
    d3d11kit::ClearStateRecord();
    // Fails because x 3 plus width 2 passes the 4-pixel edge. The next call has 7 bytes where two
    // pixels need 8, and the third names mip 3 of a texture whose mips are 0 to 2.
    m_Device->UploadTextureSubData2D(11, rgba.data(), rgba.size(), 0, 3, 0, 2, 1, kTexFormatRGBA32);
    m_Device->UploadTextureSubData2D(11, rgba.data(), 7, 0, 0, 0, 2, 1, kTexFormatRGBA32);
    m_Device->UploadTextureSubData2D(11, rgba.data(), rgba.size(), 3, 0, 0, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(log.Count("is not inside the texture and its data"), 3);
    EXPECT_EQ(CountCalls("UpdateSubresource"), 0u);
    // Just fits: pixel (1, 1) of the 2 x 2 mip 1. More data than the 4 bytes needed is accepted.
    // The recorded call shows subresource 1, then left, top, right and bottom.
    m_Device->UploadTextureSubData2D(11, rgba.data(), 8, 1, 1, 1, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(CountCalls("UpdateSubresource Texture2D-11-4x4 1 1 1 2 2"), 1u);

    // Another size on the same id makes the texture again.
    const std::vector<uint8_t> bigger = Ramp(8 * 8 * 4);
    m_Device->UploadTexture2D(11, 2, bigger.data(), bigger.size(), 8, 8, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(DescribeTextureD3D11(Native(11)).width, 8u);
    EXPECT_EQ(Bytes(11, 0), bigger);
    // Making the texture again must not leave the old record behind, and the refused uploads must
    // not have taken one.
    EXPECT_EQ(Device().GetTextureRecords().GetLiveCount(), 1);
}

TEST_F(D3D11Textures, CubesDropTopMipsPastTheLimitAndFailWithoutMips)
{
    GetGraphicsCaps().maxCubeMapSize = 8;
    // A 16 cube of 5 mips: made 8 with 4 mips from the second mip's data.
    const int64_t chain = CalculateMipChainSize(16, 16, kTexFormatRGBA32, 5);
    const std::vector<uint8_t> faces = Ramp(static_cast<size_t>(chain) * 6);
    // The call passes the bytes of one face but no edge length, so the size is worked out from
    // those bytes, the format and the mip count.
    m_Device->UploadTextureCube(11, faces.data(), faces.size(), static_cast<int32_t>(chain), kTexFormatRGBA32, 5, 0);
    const TextureExtentD3D11 extent = DescribeTextureD3D11(Native(11));
    EXPECT_EQ(extent.width, 8u);
    EXPECT_EQ(extent.mips, 4u);
    EXPECT_EQ(extent.elements, 6u);
    EXPECT_EQ(extent.miscFlags & d3d11::kMiscTextureCube, static_cast<uint32_t>(d3d11::kMiscTextureCube));
    EXPECT_EQ(d3d11kit::GetDebugName(Native(11)), "TextureCube-11-8x8");
    // Bytes of the dropped 16 x 16 mip. It sits at the start of each face, so the skip applies
    // once per face and not once for the whole data.
    const size_t skip = 16 * 16 * 4;
    EXPECT_EQ(Bytes(11, 0), std::vector<uint8_t>(faces.begin() + skip, faces.begin() + skip + 8 * 8 * 4));
    // Face 3's second mip is subresource 3 x 4 + 1.
    const size_t face3 = static_cast<size_t>(chain) * 3 + skip + 8 * 8 * 4;
    EXPECT_EQ(Bytes(11, 13), std::vector<uint8_t>(faces.begin() + face3, faces.begin() + face3 + 4 * 4 * 4));

    LogCapture log;
    const std::vector<uint8_t> one = Ramp(16 * 16 * 4 * 6);
    // With a single mip there is no smaller level to fall back on, so the cube is refused.
    m_Device->UploadTextureCube(12, one.data(), one.size(), 16 * 16 * 4, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(Native(12), nullptr);
    EXPECT_EQ(log.Count("Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported "
                        "by hardware: 8\n\tCubemap size: 8\nPossible solutions"),
              1);
    // 1000 bytes would be 250 RGBA32 pixels, which is no square, so no edge length fits.
    m_Device->UploadTextureCube(13, one.data(), one.size(), 1000, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(log.Count("fit no size"), 1);
}

TEST_F(D3D11Textures, VolumesAndArraysUploadEverySliceAndMipInPlace)
{
    // RGB24 volume 2 x 2 x 2 with 2 mips, converted slice by slice.
    const std::vector<uint8_t> volume = Ramp(2 * 2 * 2 * 3 + 3);
    m_Device->UploadTexture3D(11, volume.data(), volume.size(), 2, 2, 2, kTexFormatRGB24, 2, 0);
    const TextureExtentD3D11 extent = DescribeTextureD3D11(Native(11));
    EXPECT_EQ(extent.kind, 3);
    EXPECT_EQ(extent.mips, 2u);
    EXPECT_EQ(d3d11kit::GetDebugName(Native(11)), "Texture3D-11-2x2x2");
    const std::vector<uint8_t> mip0 = Bytes(11, 0);
    ASSERT_EQ(mip0.size(), 32u);
    // The second slice starts after 2 x 2 x 4 = 16 converted bytes and comes from source byte 12,
    // where the first slice's four RGB pixels end.
    EXPECT_EQ(std::vector<uint8_t>(mip0.begin() + 16, mip0.begin() + 20), std::vector<uint8_t>({12, 13, 14, 255}));
    EXPECT_EQ(Bytes(11, 1), std::vector<uint8_t>({24, 25, 26, 255}));
    // One call per mip, not per slice: the mips have 2 + 1 slices between them but go up in two
    // calls.
    EXPECT_EQ(CountCalls("UpdateSubresource Texture3D-11-2x2x2"), 2u);

    // Below level 10.0 a volume keeps one mip.
    StartAt(d3d11::kFeatureLevel9_3);
    m_Device->UploadTexture3D(11, volume.data(), volume.size(), 2, 2, 2, kTexFormatRGB24, 2, 0);
    EXPECT_EQ(DescribeTextureD3D11(Native(11)).mips, 1u);

    // Arrays: slice s mip m at subresource s x mips + m, each slice inside
    // its stride.
    StartAt(d3d11::kFeatureLevel11_0);
    const size_t stride = 4 * 4 * 4 + 2 * 2 * 4;
    const std::vector<uint8_t> slices = Ramp(stride * 3);
    // The call gets the stride but no total size, so the caller has to supply stride x slices
    // bytes.
    m_Device->UploadTexture2DArray(12, slices.data(), stride, 4, 4, 3, kTexFormatRGBA32, 2, 0);
    EXPECT_EQ(DescribeTextureD3D11(Native(12)).elements, 3u);
    // Subresource 5 is slice 2, mip 1 (2 x 2 + 1). Its 16 bytes start at 2 x 80 + 64 = 224 and end
    // with the slice at 240.
    EXPECT_EQ(Bytes(12, 5), std::vector<uint8_t>(slices.begin() + 2 * stride + 64, slices.begin() + 3 * stride));
    EXPECT_EQ(d3d11kit::GetStateRecord().views.back().viewDimension,
              static_cast<uint32_t>(d3d11::kSrvDimensionTexture2DArray));

    const size_t faceStride = 2 * 2 * 4;
    const std::vector<uint8_t> cubes = Ramp(faceStride * 12);
    m_Device->UploadTextureCubeArray(13, cubes.data(), faceStride, 2, 2, kTexFormatRGBA32, 1, 0);
    // Refers to the record's last entry, so no further view may be created while it is in use. The
    // view counts cubes, 2, where the texture counts faces, 12.
    const d3d11::ShaderResourceViewDesc& view = d3d11kit::GetStateRecord().views.back();
    EXPECT_EQ(view.viewDimension, static_cast<uint32_t>(d3d11::kSrvDimensionTextureCubeArray));
    EXPECT_EQ(view.arraySize, 2u);
    EXPECT_EQ(DescribeTextureD3D11(Native(13)).elements, 12u);
    EXPECT_EQ(d3d11kit::GetDebugName(Native(13)), "TextureCubeArray-13-2x2x12");
    EXPECT_EQ(Bytes(13, 11), std::vector<uint8_t>(cubes.end() - faceStride, cubes.end()));
}

TEST_F(D3D11Textures, CopiesRunInsideFormatGroupsAndInsideBothTextures)
{
    Samples({kTexFormatDXT1, kTexFormatDXT5});
    const std::vector<uint8_t> rgba = Ramp(4 * 4 * 4);
    // The last argument asks for sRGB, so the source differs in format from the UINT texture
    // below. The copy is allowed because both fall in group 27.
    Device().UploadTexture2DD3D11(11, 2, rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 1, 0, 1);
    // A texture of R8G8B8A8_UINT made outside the engine.
    d3d11::Texture2DDesc desc;
    desc.width = desc.height = 4;
    desc.format = d3d11::kFormatR8G8B8A8Uint;
    desc.bindFlags = d3d11::kBindShaderResource;
    d3d11::Texture2D* outside = nullptr;
    ASSERT_TRUE(d3d11::Succeeded(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &outside)));
    d3d11::ShaderResourceViewDesc viewDesc;
    viewDesc.format = desc.format;
    viewDesc.viewDimension = d3d11::kSrvDimensionTexture2D;
    d3d11::ShaderResourceView* view = nullptr;
    ASSERT_TRUE(d3d11::Succeeded(GetD3D11Device()->CreateShaderResourceView(outside, &viewDesc, &view)));
    Device().RegisterNativeTextureFromView(12, view);

    EXPECT_TRUE(Device().CopyTextureD3D11(11, 12));
    EXPECT_EQ(d3d11kit::GetTextureBytes(outside, 0, nullptr) != nullptr
                  ? *d3d11kit::GetTextureBytes(outside, 0, nullptr)
                  : std::vector<uint8_t>(),
              rgba);
    std::vector<uint8_t> zeros(64, 0);
    Device().UploadTexture2DD3D11(13, 2, zeros.data(), zeros.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0);
    // Takes two pixels at (1, 2) to (0, 3). With 16-byte rows the source starts at 2 x 16 + 4 = 36
    // and the destination at 3 x 16 = 48, the offsets compared below.
    EXPECT_TRUE(Device().CopyTextureRegionD3D11(11, 0, 0, 1, 2, 2, 1, 13, 0, 0, 0, 3));
    const std::vector<uint8_t> copied = Bytes(13, 0);
    EXPECT_EQ(std::vector<uint8_t>(copied.begin() + 48, copied.begin() + 56),
              std::vector<uint8_t>(rgba.begin() + 36, rgba.begin() + 44));

    LogCapture log;
    const std::vector<uint8_t> blocks(16, 0);
    m_Device->UploadTexture2D(14, 2, blocks.data(), 8, 4, 4, kTexFormatDXT1, 1, 0);
    m_Device->UploadTexture2D(15, 2, blocks.data(), 16, 4, 4, kTexFormatDXT5, 1, 0);
    EXPECT_FALSE(Device().CopyTextureD3D11(14, 15));
    EXPECT_EQ(log.Count("Graphics.CopyTexture can only copy between same texture format groups (d3d11 base formats: "
                        "src=70 dst=76)"),
              1);
    EXPECT_FALSE(Device().CopyTextureD3D11(99, 11));
    EXPECT_EQ(log.Count("could not find source D3D11 texture object"), 1);
    EXPECT_FALSE(Device().CopyTextureElementD3D11(11, 0, 0, 99, 0, 0));
    EXPECT_EQ(log.Count("could not find destination D3D11 texture object"), 1);
    // Regions and elements outside either texture copy nothing.
    EXPECT_FALSE(Device().CopyTextureRegionD3D11(11, 0, 0, 3, 0, 2, 1, 13, 0, 0, 0, 0));
    // Here the source region is fine but the destination one, x 3 plus width 2, passes the edge.
    // The following calls use a negative x, a missing element and a missing mip.
    EXPECT_FALSE(Device().CopyTextureRegionD3D11(11, 0, 0, 0, 0, 2, 1, 13, 0, 0, 3, 0));
    EXPECT_FALSE(Device().CopyTextureRegionD3D11(11, 0, 0, -1, 0, 2, 1, 13, 0, 0, 0, 0));
    EXPECT_FALSE(Device().CopyTextureElementD3D11(11, 1, 0, 13, 0, 0));
    EXPECT_FALSE(Device().CopyTextureElementD3D11(11, 0, 1, 13, 0, 0));
    const std::vector<uint8_t> small = Ramp(2 * 2 * 4);
    m_Device->UploadTexture2D(16, 2, small.data(), small.size(), 2, 2, kTexFormatRGBA32, 1, 0);
    // A 4 x 4 source does not fit a 2 x 2 destination, whole or by element. The other direction
    // succeeds, since the smaller image lies inside the larger one.
    EXPECT_FALSE(Device().CopyTextureD3D11(11, 16));
    EXPECT_FALSE(Device().CopyTextureElementD3D11(11, 0, 0, 16, 0, 0));
    EXPECT_TRUE(Device().CopyTextureElementD3D11(16, 0, 0, 11, 0, 0));
    // Three regions, two elements and two size mismatches. The group mismatch and the unknown ids
    // above are reported with other messages and are not part of the seven.
    EXPECT_EQ(log.Count("nothing is copied"), 7);

    // Native objects stay the caller's.
    m_Device->DeleteTexture(12);
    // Release returns the remaining count, so adding a reference and dropping it reads the count:
    // 1 means the test holds the sole reference after the delete. The test then releases the view
    // and the texture itself.
    view->AddRef();
    EXPECT_EQ(view->Release(), 1u);
    view->Release();
    outside->Release();
}

TEST_F(D3D11Textures, BindingSkipsWhatIsBoundAndUploadsUnbind)
{
    const std::vector<uint8_t> rgba = Ramp(4 * 4 * 4);
    m_Device->UploadTexture2D(11, 2, rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 1, 0);
    m_Device->UploadTexture2D(12, 2, rgba.data(), rgba.size(), 4, 4, kTexFormatRGBA32, 1, 0);
    d3d11kit::ClearStateRecord();
    const TextureBinding both[2] = {{11, 0, 0, 0}, {12, 1, 1, 0}};
    m_Device->SetTextures(2, 2, both);
    // Repeats the same bindings. The counts below stay at one call per register because the device
    // compares with what it already has bound.
    m_Device->SetTextures(2, 2, both);
    EXPECT_EQ(CountCalls("PSSetShaderResources "), 2u);
    // One sampler state for both: each register set once.
    EXPECT_EQ(CountCalls("PSSetSamplers 0 SamplerState-1-1"), 1u);
    EXPECT_EQ(CountCalls("PSSetSamplers 1 SamplerState-1-1"), 1u);
    EXPECT_EQ(Device().GetBoundTexture(2, 1), 12);

    // Another filter gives register 0 another sampler; the parameters
    // unbind the texture first.
    d3d11kit::ClearStateRecord();
    const int32_t wrap[3] = {0, 0, 0};
    m_Device->SetTextureParams(11, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    // Changing parameters only unbinds the texture. The new sampler state reaches the register
    // with the next SetTextures, checked further down.
    EXPECT_EQ(Calls(), std::vector<std::string>({"PSSetShaderResources 0 null"}));
    EXPECT_EQ(Device().GetBoundTexture(2, 0), -1);
    EXPECT_EQ(Device().FindTextureD3D11(11)->sampler.flags, 0);
    Device().SetTextureParamsD3D11(11, 0, 0, 1, 0.0f, true, 1);
    EXPECT_EQ(Device().FindTextureD3D11(11)->sampler.flags, 5);
    Device().SetTextureParamsD3D11(11, 0, 0, 1, 0.0f, false, 3);
    // Flags are replaced on each call, not added up, so the 5 from the call before goes back to 0.
    EXPECT_EQ(Device().FindTextureD3D11(11)->sampler.flags, 0);
    m_Device->SetTextures(2, 1, both);
    EXPECT_EQ(CountCalls("PSSetSamplers 0 SamplerState-0-0"), 1u);

    // Unknown ids bind no view and are remembered as 0; a deleted texture
    // leaves every register it held.
    d3d11kit::ClearStateRecord();
    // The unknown id 77 has register 3 and sampler -1, meaning no sampler. The second binding
    // names a known texture but register 40, and it is skipped without a call.
    const TextureBinding unknown[2] = {{77, 3, -1, 0}, {12, 40, 0, 0}};
    m_Device->SetTextures(1, 2, unknown);
    EXPECT_EQ(Calls(), std::vector<std::string>({"VSSetShaderResources 3 null"}));
    // 0 marks a register set with an unknown id, whereas -1, seen after the parameter change,
    // marks one with nothing bound.
    EXPECT_EQ(Device().GetBoundTexture(1, 3), 0);
    m_Device->DeleteTexture(12);
    EXPECT_EQ(Calls().back(), "PSSetShaderResources 1 null");
    EXPECT_EQ(Device().GetBoundSampler(2, 1), -1);
    EXPECT_EQ(Native(12), nullptr);
}

TEST_F(D3D11Textures, StagedUploadsFlushTheContextEvery64MB)
{
    const int32_t size = 2048;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4, 7);
    m_Device->UploadTexture2D(11, 2, pixels.data(), pixels.size(), size, size, kTexFormatRGBA32, 1, 0);
    // The first upload creates the texture with its data and stages nothing. The later ones find
    // the same size on the id and go through staging.
    EXPECT_EQ(Device().GetStagedUploadBytes(), 0u);
    // Taken as a baseline, so flushes made before this point do not matter.
    const int32_t flushes = d3d11kit::GetFlushCount();
    for (int32_t i = 0; i < 3; ++i)
        m_Device->UploadTexture2D(11, 2, pixels.data(), pixels.size(), size, size, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(Device().GetStagedUploadBytes(), 48u << 20);
    EXPECT_EQ(d3d11kit::GetFlushCount(), flushes);
    // Each upload is 2048 x 2048 x 4 bytes, 16 MB. The fourth brings the count from 48 to exactly
    // 64 MB, which is enough to flush and start again from 0.
    m_Device->UploadTexture2D(11, 2, pixels.data(), pixels.size(), size, size, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(Device().GetStagedUploadBytes(), 0u);
    EXPECT_EQ(d3d11kit::GetFlushCount(), flushes + 1);
}

TEST_F(D3D11Textures, SparseTilesTakePoolTilesReuseFreedOnesAndGrowThePool)
{
    StartAt(d3d11::kFeatureLevel11_0, true);
    int32_t tile[2] = {};
    Device().CreateSparseTexture(tile, 11, 512, 512, kTexFormatRGBA32, 10, 0);
    EXPECT_EQ(tile[0], 128);
    EXPECT_EQ(tile[1], 128);
    const SparseTextureD3D11* sparse = Device().FindSparseTextureD3D11(11);
    ASSERT_NE(sparse, nullptr);
    // A tile is 128 x 128 x 4 = 65536 bytes. Mips of 512, 256 and 128 pixels fill whole tiles;
    // from 64 down they are smaller than one and are packed together.
    EXPECT_EQ(sparse->standardMips, 3u);
    EXPECT_EQ(d3d11kit::GetBufferBytes(sparse->pool)->size(), 1048576u);
    EXPECT_EQ(d3d11kit::GetDebugName(sparse->pool), "SparseTexture-TilePool-11");
    d3d11::Unknown* texture = Native(11);
    // Pool tile 0 is what a tile without uploaded data maps to, so the first upload takes tile 1.
    // The starting pool of 1048576 bytes holds 16 tiles, number 0 included.
    EXPECT_EQ(d3d11kit::GetTileMapping(texture, 3, 3, 0), 0);

    std::vector<uint8_t> data = Ramp(128 * 128 * 4, 1);
    for (int32_t i = 0; i < 2; ++i)
        m_Device->UploadSparseTextureTile(11, 0, 0, 0, data.data(), data.size());
    // Uploading the same tile twice overwrites its pool tile instead of taking a second one.
    EXPECT_EQ(sparse->tiles.size(), 1u);
    EXPECT_EQ(d3d11kit::GetTileMapping(texture, 0, 0, 0), 1);
    const std::vector<uint8_t>& pool = *d3d11kit::GetBufferBytes(sparse->pool);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), pool.begin() + 65536));

    // Given back, then taken by the next tile.
    m_Device->UploadSparseTextureTile(11, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(d3d11kit::GetTileMapping(texture, 0, 0, 0), 0);
    m_Device->UploadSparseTextureTile(11, 1, 0, 0, data.data(), data.size());
    EXPECT_EQ(d3d11kit::GetTileMapping(texture, 1, 0, 0), 1);
    EXPECT_TRUE(sparse->freeTiles.empty());

    // The other 15 tiles of mip 0: tiles 2..15 fit the first megabyte, tile
    // 16 doubles the pool.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            if (x != 1 || y != 0)
                m_Device->UploadSparseTextureTile(11, x, y, 0, data.data(), data.size());
    EXPECT_EQ(sparse->capacity, 32u);
    EXPECT_EQ(CountCalls("ResizeTilePool SparseTexture-TilePool-11 2097152"), 1u);
    // The loop runs row by row, so (3, 3) comes last and gets tile 16, the first one past the
    // original 0 to 15.
    EXPECT_EQ(d3d11kit::GetTileMapping(texture, 3, 3, 0), 16);
    // Fetched again after the resize instead of using the earlier reference. Tile 16 starts at
    // byte 1048576, the beginning of the added half.
    const std::vector<uint8_t>& grown = *d3d11kit::GetBufferBytes(sparse->pool);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), grown.begin() + 16 * 65536));

    // Packed mips go up whole.
    std::vector<uint8_t> packed = Ramp(64 * 64 * 4);
    // Mip 3 is 64 x 64 and addressed as tile (0, 0), with its row pitch of 256 bytes given. The
    // data is read back from the texture itself, not from the tile pool.
    Device().UploadSparseTextureTileD3D11(11, 0, 0, 3, packed.data(), packed.size(), 64 * 4);
    EXPECT_EQ(Bytes(11, 3), packed);

    LogCapture log;
    // Mip 0 is four tiles wide, so x 4 is out of range. The calls after it give too few bytes for
    // a tile, an unknown id, and an ordinary texture that has no tile pool.
    m_Device->UploadSparseTextureTile(11, 4, 0, 0, data.data(), data.size());
    m_Device->UploadSparseTextureTile(11, 0, 0, 0, data.data(), 100);
    m_Device->UploadSparseTextureTile(12, 0, 0, 0, data.data(), data.size());
    const std::vector<uint8_t> plain = Ramp(16);
    m_Device->UploadTexture2D(13, 2, plain.data(), plain.size(), 2, 2, kTexFormatRGBA32, 1, 0);
    m_Device->UploadSparseTextureTile(13, 0, 0, 0, data.data(), data.size());
    EXPECT_EQ(log.Count("has no tile (4, 0) in mip 0"), 1);
    EXPECT_EQ(log.Count("do not hold tile (0, 0) of mip 0"), 1);
    EXPECT_EQ(log.Count("Could not find texture for D3D11 sparse texture upload"), 1);
    EXPECT_EQ(log.Count("Could not find tile pool for D3D11 sparse texture"), 1);

    d3d11kit::ClearStateRecord();
    m_Device->DeleteTexture(11);
    EXPECT_EQ(CountCalls("UpdateTileMappings SparseTexture-11-512x512 whole null"), 1u);
    // Looks the id up again, because `sparse` must not be used once the delete has removed its
    // entry.
    EXPECT_EQ(Device().FindSparseTextureD3D11(11), nullptr);
}

TEST_F(D3D11Textures, SparseTexturesNeedTheLaterDevice)
{
    int32_t tile[2] = {};
    // The failure goes to the console and not the log, hence Printed. The message names the device
    // format, 28, for texture format 4.
    const std::string printed = Printed([&] { Device().CreateSparseTexture(tile, 11, 256, 256, 4, 1, 0); });
    EXPECT_NE(printed.find("d3d11: failed to create sparse texture id=11 w=256 h=256 mips=1 d3dfmt=28"),
              std::string::npos)
        << printed;
    // The failed call writes 1 over the zeros set above, so a caller that divides by the tile size
    // does not divide by zero.
    EXPECT_EQ(tile[0], 1);
    EXPECT_EQ(tile[1], 1);
}
} // namespace
