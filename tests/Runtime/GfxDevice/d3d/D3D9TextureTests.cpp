/*
 * Follows texture data from the upload calls into the memory the kit lends out on a lock, and from
 * there to sampler binding. The formats the emulated adapter samples decide how a texture is
 * stored, so Start lets each test alter the profile before the device exists; uploads then convert
 * level by level, and Level reads the stored bytes back. Later tests cover usage-mode decoding,
 * cube faces, volumes and partial updates, and the pool that supplies texture records. Some tests
 * change the global graphics caps after Start, which affects the uploads and bindings that follow.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Caps.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Support/LogCapture.h"

namespace
{
class D3D9Textures : public D3D9KitFixture
{
protected:
    // The change runs after the defaults are filled in, so a test can take formats away as well as
    // add them. DXT5 is absent from the defaults, which the decompression tests rely on.
    void Start(void (*change)(d3d9kit::DeviceProfile&) = nullptr)
    {
        d3d9kit::DeviceProfile profile = d3d9kit::MakeStandardProfile();
        profile.adapters[0].caps.textureCaps = 0x4000; // mip maps
        for (uint32_t format : std::vector<uint32_t>{d3d9::kFmtA8R8G8B8, d3d9::kFmtX8R8G8B8, d3d9::kFmtA8,
                                                     d3d9::kFmtL16, d3d9::kFmtATI2, d3d9::kFmtDXT1})
            profile.formats.insert({0, d3d9::kRTypeTexture, format});
        if (change != nullptr)
            change(profile);
        Use(profile);
        ASSERT_NE(Create(), nullptr);
        d3d9kit::ClearCalls();
    }
    // Levels are numbered through the whole texture: for a cube the index is the face times the
    // level count, plus the level.
    const std::vector<uint8_t>& Level(TextureID id, uint32_t level)
    {
        const std::vector<uint8_t>* bytes = d3d9kit::GetTextureLevelBytes(m_Device->GetNativeTexturePointer(id), level);
        // Static, because the function returns a reference and an unknown texture or level still
        // needs an object that outlives the call.
        static const std::vector<uint8_t> none;
        return bytes != nullptr ? *bytes : none;
    }
};

TEST_F(D3D9Textures, FormatRecordsFollowWhatTheAdapterSamples)
{
    const struct
    {
        const char* name;
        void (*change)(d3d9kit::DeviceProfile&);
        int32_t format;
        uint32_t d3dFormat;
        // The layout the data must have before it is copied into the locked memory. It belongs to
        // the chosen storage: the same alpha-only source yields 1, 9 or 14 depending on what the
        // adapter samples.
        int32_t upload;
    } cases[] = {
        {"alpha8", nullptr, 1, d3d9::kFmtA8, 1},
        {"alpha8 as A8L8",
         [](d3d9kit::DeviceProfile& p)
         {
             // A8 is taken away and A8L8 offered in its place, the next choice for alpha-only
             // data.
             p.formats.erase({0, d3d9::kRTypeTexture, d3d9::kFmtA8});
             p.formats.insert({0, d3d9::kRTypeTexture, d3d9::kFmtA8L8});
         },
         1, d3d9::kFmtA8L8, 9},
        {"alpha8 as RGBA",
         [](d3d9kit::DeviceProfile& p) {
             // With A8 removed and A8L8 never offered, the four-channel format is the last resort.
             p.formats.erase({0, d3d9::kRTypeTexture, d3d9::kFmtA8});
         },
         1, d3d9::kFmtA8R8G8B8, 14},
        {"DXT1", nullptr, 10, d3d9::kFmtDXT1, 0},
        {"DXT5 unsampled", nullptr, 12, d3d9::kFmtA8R8G8B8, 14},
        {"RGB24", nullptr, 3, d3d9::kFmtX8R8G8B8, 14},
        {"no entry", nullptr, 14, d3d9::kFmtA8R8G8B8, 14},
    };
    for (const auto& c : cases)
    {
        Start(c.change);
        const D3D9FormatRecord record = GetD3D9FormatRecord(c.format, false);
        EXPECT_EQ(record.d3dFormat, c.d3dFormat) << c.name;
        EXPECT_EQ(record.uploadFormat, c.upload) << c.name;
        DestroyDevice();
    }
}

TEST_F(D3D9Textures, LevelsAreConvertedIntoTheLockedMemory)
{
    Start();
    // RGBA32 goes up as A8R8G8B8: blue, green, red, alpha in memory.
    const uint8_t rgba[2 * 2 * 4 + 4] = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 1, 2, 3, 4};
    // The 20 bytes hold both levels back to back: 2x2 texels of four bytes, then the single texel
    // of level 1.
    m_Device->UploadTexture2D(1, 2, rgba, sizeof(rgba), 2, 2, kTexFormatRGBA32, 2, 0);
    EXPECT_EQ(d3d9kit::GetCalls().front(), "CreateTexture 2 2 2 0 21 1");
    const std::vector<uint8_t>& top = Level(1, 0);
    ASSERT_EQ(top.size(), 16u);
    // Red 10 and blue 30 change places, while green 20 and alpha 40 stay where they are.
    EXPECT_EQ((std::vector<uint8_t>(top.begin(), top.begin() + 4)), (std::vector<uint8_t>{30, 20, 10, 40}));
    EXPECT_EQ((std::vector<uint8_t>(Level(1, 1).begin(), Level(1, 1).end())), (std::vector<uint8_t>{3, 2, 1, 4}));

    // BC5 into ATI2 swaps the halves of each block.
    uint8_t block[16];
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<uint8_t>(i);
    m_Device->UploadTexture2D(2, 2, block, sizeof(block), 4, 4, kTexFormatBC5, 1, 0);
    const std::vector<uint8_t>& ati2 = Level(2, 0);
    ASSERT_EQ(ati2.size(), 16u);
    // The source bytes count from 0 to 15, so a first byte of 8 shows that the second half of the
    // block now comes first.
    EXPECT_EQ(ati2[0], 8);
    EXPECT_EQ(ati2[8], 0);

    // R16 keeps L16 when the adapter samples it.
    const uint16_t r16[1] = {0xABCD};
    m_Device->UploadTexture2D(3, 2, reinterpret_cast<const uint8_t*>(r16), sizeof(r16), 1, 1, kTexFormatR16, 1, 0);
    ASSERT_EQ(Level(3, 0).size(), 2u);
    // 0xABCD is stored low byte first, which puts 0xAB at index 1; the value passes through at
    // full 16-bit precision.
    EXPECT_EQ(Level(3, 0)[1], 0xAB);

    LogCapture log;
    // The dimension argument is 3 instead of 2. The call is refused before any texture is created,
    // so the id stays unknown.
    m_Device->UploadTexture2D(4, 3, rgba, sizeof(rgba), 2, 2, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(log.Count("Incorrect texture dimension!"), 1);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(4), nullptr);

    m_Device->DeleteTexture(1);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(1), nullptr);
}

TEST_F(D3D9Textures, R16WithoutL16AndAFailedLevelLock)
{
    Start(
        [](d3d9kit::DeviceProfile& p)
        {
            p.formats.erase({0, d3d9::kRTypeTexture, d3d9::kFmtL16});
            p.failTextureLockLevel = 2;
        });
    // Texels of the full chain of an 8x8 texture: 64 + 16 + 4 + 1 = 85, each holding 0x8000.
    std::vector<uint16_t> r16(8 * 8 + 4 * 4 + 2 * 2 + 1, 0x8000);
    // The text goes to standard output, which has to be captured before the upload and read back
    // after it.
    testing::internal::CaptureStdout();
    m_Device->UploadTexture2D(7, 2, reinterpret_cast<const uint8_t*>(r16.data()), r16.size() * 2, 8, 8, kTexFormatR16,
                              4, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("d3d: failed to lock level 2 of texture 7 [invalid call]\n"), std::string::npos) << out;
    // Without L8 either, grey opaque A8R8G8B8 from the high byte.
    EXPECT_EQ(d3d9kit::GetCalls().front(), "CreateTexture 8 8 4 0 21 1");
    ASSERT_EQ(Level(7, 0).size(), 8u * 8u * 4u);
    EXPECT_EQ((std::vector<uint8_t>(Level(7, 0).begin(), Level(7, 0).begin() + 4)),
              (std::vector<uint8_t>{0x80, 0x80, 0x80, 0xFF}));
    // Alpha shows how far the upload came: level 1 was converted and is opaque, while level 2
    // keeps its zeros because it could not be locked.
    EXPECT_EQ(Level(7, 1)[3], 0xFF);
    EXPECT_EQ(Level(7, 2)[3], 0);
    // Levels 0 and 1 are unlocked. A lock that failed must not be paired with an unlock, and level
    // 3 is not attempted.
    EXPECT_EQ(CallsStartingWith("UnlockRect").size(), 2u);
}

TEST_F(D3D9Textures, UnsampledDXT5IsDecompressedWithTheWarning)
{
    Start();
    // One DXT5 block: alpha 255 everywhere, colour 0 = pure red (5:6:5), all
    // texels index 0.
    const uint8_t block[16] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    testing::internal::CaptureStdout();
    LogCapture log;
    m_Device->UploadTexture2D(5, 2, block, sizeof(block), 4, 4, kTexFormatDXT5, 1, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The warning may arrive on either channel, so one of the two being non-empty is enough.
    EXPECT_FALSE(out.empty() && log.Logs().empty());
    EXPECT_EQ(d3d9kit::GetCalls().front(), "CreateTexture 4 4 1 0 21 1");
    const std::vector<uint8_t>& level = Level(5, 0);
    // 4x4 texels of four bytes make 64, against the 16 bytes of the compressed block.
    ASSERT_EQ(level.size(), 64u);
    // Blue, green, red, alpha.
    EXPECT_EQ((std::vector<uint8_t>(level.begin(), level.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
}
} // namespace

namespace
{
TEST_F(D3D9Textures, RGBMTexturesAreDecodedAtUploadWhenTheDeviceAsksForIt)
{
    Start();
    // RGBA32 (red 100, green 50, blue 0, alpha 51 = 0.2): times 0.2 x 5 keeps
    // the colour; alpha becomes opaque. RGB24 goes through RGBA32 first
    // (alpha 255: times 5, saturating).
    const uint8_t rgbm[4] = {100, 50, 0, 51};
    // No alpha channel means alpha 255, a factor of 5: 100 becomes 500 and is cut to 255, 50
    // becomes 250, and 20 becomes 100.
    const uint8_t rgb[3] = {100, 50, 20};
    const struct
    {
        bool decode;
        const uint8_t* data;
        size_t size;
        int32_t format;
        std::vector<uint8_t> stored; // blue, green, red, alpha
    } cases[] = {
        {true, rgbm, 4, kTexFormatRGBA32, {0, 50, 100, 255}},
        {false, rgbm, 4, kTexFormatRGBA32, {0, 50, 100, 51}},
        {true, rgb, 3, kTexFormatRGB24, {100, 250, 255, 255}},
    };
    TextureID id = 30;
    for (const auto& c : cases)
    {
        // The flag is read at upload time, so it can change between cases on the same device.
        GetGraphicsCaps().supportsUsageModeDecodeOnUpload = c.decode;
        m_Device->UploadTexture2DD3D9(id, 2, c.data, c.size, 1, 1, c.format, 1, 2);
        const std::vector<uint8_t>& level = Level(id, 0);
        ASSERT_EQ(level.size(), 4u) << c.format;
        EXPECT_EQ(level, c.stored) << c.format << " " << c.decode;
        // A fresh id for each case keeps an earlier texture from being reused.
        ++id;
    }
    GetGraphicsCaps().supportsUsageModeDecodeOnUpload = false;
    // Modes the device does not decode are dropped: the texture keeps its own
    // format; a kept mode 2 makes it A8R8G8B8.
    const uint8_t alpha[1] = {9};
    d3d9kit::ClearCalls();
    // Mode 1 with decoding off leaves the texture in the alpha-only format, 28 in the call. The
    // second upload uses mode 2 with decoding on and gets 21, the four-channel format.
    m_Device->UploadTexture2DD3D9(id, 2, alpha, 1, 1, 1, kTexFormatAlpha8, 1, 1);
    GetGraphicsCaps().supportsUsageModeDecodeOnUpload = true;
    m_Device->UploadTexture2DD3D9(id + 1, 2, alpha, 1, 1, 1, kTexFormatAlpha8, 1, 2);
    GetGraphicsCaps().supportsUsageModeDecodeOnUpload = false;
    EXPECT_EQ(CallsStartingWith("CreateTexture"),
              (std::vector<std::string>{"CreateTexture 1 1 1 0 28 1", "CreateTexture 1 1 1 0 21 1"}));
}

TEST(DecodeRGBMImage, ColourTimesAlphaTimesRangeForFourByteImagesOnly)
{
    // Alpha comes first here. 102 is 0.4, times 5 gives a factor of 2, so 10, 20, 30 become 20,
    // 40, 60. The second texel has the full factor of 5: 100 and 200 saturate at 255 and 0 stays
    // 0. Both alphas end opaque.
    uint8_t argb[8] = {102, 10, 20, 30, 255, 100, 200, 0};
    DecodeRGBMImage(2, 1, argb, 8, kTexFormatARGB32, 5.0f);
    EXPECT_EQ((std::vector<uint8_t>(argb, argb + 8)), (std::vector<uint8_t>{255, 20, 40, 60, 255, 255, 255, 0}));
    // Three-byte texels have no alpha to scale by and must come back untouched.
    uint8_t rgb[3] = {1, 2, 3};
    DecodeRGBMImage(1, 1, rgb, 3, kTexFormatRGB24, 5.0f);
    EXPECT_EQ((std::vector<uint8_t>(rgb, rgb + 3)), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(D3D9Textures, BindingSendsSamplerStatesOncePerSettingsChange)
{
    Start();
    GetGraphicsCaps().hasAnisoFilter = true;
    GetGraphicsCaps().maxAnisotropy = 8;
    // 2x2 with its 1x1 level.
    const uint8_t rgba[20] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(9, 2, rgba, sizeof(rgba), 2, 2, kTexFormatRGBA32, 2, 0);
    const int32_t repeat[3] = {0, 0, 0};
    // Sixteen samples of anisotropy are requested, but the caps allow 8, and 8 is what reaches
    // MAXANISOTROPY below.
    m_Device->SetTextureParams(9, 2, 2, repeat, 16, 0.0f, false, 0, 2);
    const TextureBinding fragment = {9, 3, 3, 0};
    // Vertex textures have their own sampler range in Direct3D 9, starting at 257, so unit 1 shows
    // up as sampler 258.
    const TextureBinding vertex = {9, 1, 1, 0};
    d3d9kit::ClearCalls();
    m_Device->SetTextures(2, 1, &fragment);
    // The repeated binding must add nothing: in the expected list the vertex binding follows
    // directly after the first set of sampler states.
    m_Device->SetTextures(2, 1, &fragment);
    m_Device->SetTextures(1, 1, &vertex);
    const std::vector<std::string> expected = {"SetTexture 3 tex2",
                                               "SetSamplerState 3 ADDRESSU 1",
                                               "SetSamplerState 3 ADDRESSV 1",
                                               "SetSamplerState 3 ADDRESSW 1",
                                               "SetSamplerState 3 MINFILTER 3",
                                               "SetSamplerState 3 MAGFILTER 2",
                                               "SetSamplerState 3 MIPFILTER 2",
                                               "SetSamplerState 3 MAXANISOTROPY 8",
                                               "SetSamplerState 3 SRGBTEXTURE 0",
                                               "SetTexture 258 tex2"};
    std::vector<std::string> calls = d3d9kit::GetCalls();
    // The sampler states of the vertex unit come after this prefix and are cut off. Taking the
    // smaller size keeps resize from padding a short list with empty strings.
    calls.resize(std::min<size_t>(calls.size(), expected.size()));
    EXPECT_EQ(calls, expected);

    // New settings forget every binding; an unknown id binds nothing.
    m_Device->SetTextureParams(9, 2, 0, repeat, 1, 0.0f, false, 0, 2);
    d3d9kit::ClearCalls();
    const TextureBinding unknown = {77, 3, 3, 0};
    m_Device->SetTextures(2, 1, &fragment);
    // An id without a texture clears the unit instead of leaving the previous texture bound.
    m_Device->SetTextures(2, 1, &unknown);
    EXPECT_EQ(CallsStartingWith("SetTexture "), (std::vector<std::string>{"SetTexture 3 tex2", "SetTexture 3 null"}));

    // Trilinear filtering of a texture without mips is bilinear: linear
    // minification, point mip filtering.
    GetGraphicsCaps().hasAnisoFilter = false;
    m_Device->UploadTexture2D(10, 2, rgba, 4, 1, 1, kTexFormatRGBA32, 1, 0);
    m_Device->SetTextureParams(10, 2, 2, repeat, 1, 0.0f, false, 0, 2);
    const TextureBinding single = {10, 0, 0, 0};
    d3d9kit::ClearCalls();
    m_Device->SetTextures(2, 1, &single);
    // The prefix ends in M to pick the three filters and the anisotropy, passing over the
    // addressing and sRGB states.
    EXPECT_EQ(CallsStartingWith("SetSamplerState 0 M"),
              (std::vector<std::string>{"SetSamplerState 0 MINFILTER 2", "SetSamplerState 0 MAGFILTER 2",
                                        "SetSamplerState 0 MIPFILTER 1", "SetSamplerState 0 MAXANISOTROPY 1"}));
}

TEST_F(D3D9Textures, CubesWalkFacesAndLevelsAndAFailedLockEndsTheUpload)
{
    Start([](d3d9kit::DeviceProfile& p) { p.adapters[0].caps.textureCaps |= d3d9::kTextureCapsMipCubeMap; });
    // Faces of 4x4 and 2x2 RGBA32: the face's first byte names the face.
    const size_t faceBytes = (4 * 4 + 2 * 2) * 4;
    // One face takes (16 + 4) * 4 = 80 bytes, and the six faces follow one another, each with its
    // complete chain of levels.
    std::vector<uint8_t> data(faceBytes * 6);
    for (size_t f = 0; f < 6; ++f)
        std::fill(data.begin() + static_cast<ptrdiff_t>(f * faceBytes),
                  data.begin() + static_cast<ptrdiff_t>((f + 1) * faceBytes), static_cast<uint8_t>(10 + f));
    // No edge length is passed. It is found from the bytes per face: 80 bytes with two levels of
    // four-byte texels fit an edge of 4.
    m_Device->UploadTextureCube(5, data.data(), data.size(), static_cast<int32_t>(faceBytes), kTexFormatRGBA32, 2, 0);
    EXPECT_EQ(d3d9kit::GetCalls().front(), "CreateCubeTexture 4 2 0 21 1");
    EXPECT_EQ(CallsStartingWith("LockRect").size(), 12u);
    EXPECT_EQ(Level(5, 2 * 2 + 1)[0], 12) << "face 2, level 1";
    EXPECT_EQ(Level(5, 5 * 2)[0], 15);

    // A lock failure of level 1 stops at face 0.
    d3d9kit::GetDeviceProfile().failTextureLockLevel = 1;
    d3d9kit::ClearCalls();
    testing::internal::CaptureStdout();
    m_Device->UploadTextureCube(6, data.data(), data.size(), static_cast<int32_t>(faceBytes), kTexFormatRGBA32, 2, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "d3d: failed to lock level 1 of face 0 of cubemap 6 [invalid call]\n");
    // Level 0 of face 0 and the failing level 1 are the two locks; the other five faces are not
    // tried.
    EXPECT_EQ(CallsStartingWith("LockRect").size(), 2u);

    // A face size that fits no edge uploads nothing.
    LogCapture log;
    d3d9kit::ClearCalls();
    // 70 bytes lie between the 20 of an edge of 2 and the 80 of an edge of 4, so no size matches
    // and no texture is created.
    m_Device->UploadTextureCube(7, data.data(), data.size(), 70, kTexFormatRGBA32, 2, 0);
    EXPECT_TRUE(d3d9kit::GetCalls().empty());
    EXPECT_EQ(log.Count("fit no size"), 1);
}

TEST_F(D3D9Textures, VolumesWriteEverySliceAndSubRectanglesLandInPlace)
{
    Start([](d3d9kit::DeviceProfile& p)
          { p.adapters[0].caps.textureCaps |= d3d9::kTextureCapsVolumeMap | d3d9::kTextureCapsMipVolumeMap; });
    // 2x2x2 then 1x1x1 RGBA32; slice s of level 0 holds 20 + s.
    std::vector<uint8_t> data(2 * 2 * 4 * 2 + 4);
    std::fill(data.begin(), data.begin() + 16, 20);
    std::fill(data.begin() + 16, data.begin() + 32, 21);
    std::fill(data.begin() + 32, data.end(), 30);
    m_Device->UploadTexture3D(8, data.data(), data.size(), 2, 2, 2, kTexFormatRGBA32, 2, 0);
    EXPECT_EQ(CallsStartingWith("CreateVolumeTexture"), std::vector<std::string>{"CreateVolumeTexture 2 2 2 2 0 21 1"});
    // One lock serves a whole level with all its slices, so two levels mean two locks.
    EXPECT_EQ(CallsStartingWith("LockBox").size(), 2u);
    ASSERT_EQ(Level(8, 0).size(), 32u);
    EXPECT_EQ(Level(8, 0)[0], 20);
    EXPECT_EQ(Level(8, 0)[16], 21) << "the second slice one slice pitch on";
    EXPECT_EQ(Level(8, 1)[0], 30);

    // A 1x2 rectangle at (1, 1) of a 4x4 level: only those texels change.
    const std::vector<uint8_t> zero(4 * 4 * 4, 0);
    m_Device->UploadTexture2D(9, 2, zero.data(), zero.size(), 4, 4, kTexFormatRGBA32, 1, 0);
    const uint8_t red[2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255};
    d3d9kit::ClearCalls();
    m_Device->UploadTextureSubData2D(9, red, sizeof(red), 0, 1, 1, 1, 2, kTexFormatRGBA32);
    // The rectangle is recorded as left, top, right, bottom with exclusive ends: x 1 + 1 = 2 and y
    // 1 + 2 = 3.
    EXPECT_EQ(CallsStartingWith("LockRect"), std::vector<std::string>{"LockRect tex3 0 1 1 2 3"});
    const std::vector<uint8_t>& level = Level(9, 0);
    EXPECT_EQ(level[(1 * 4 + 1) * 4 + 2], 255) << "red of texel (1, 1), stored blue first";
    EXPECT_EQ(level[(2 * 4 + 1) * 4 + 2], 255);
    // The neighbours to the right and below must keep their zeros, which would catch a copy that
    // uses the wrong row pitch or runs on too far.
    EXPECT_EQ(level[(1 * 4 + 2) * 4 + 2], 0);
    EXPECT_EQ(level[(3 * 4 + 1) * 4 + 2], 0);
    // Too little data, or a texture never uploaded: nothing is locked.
    d3d9kit::ClearCalls();
    // The 1x2 rectangle needs 8 bytes and 4 are given; the size is checked before the lock, so the
    // texture is not touched.
    m_Device->UploadTextureSubData2D(9, red, 4, 0, 1, 1, 1, 2, kTexFormatRGBA32);
    m_Device->UploadTextureSubData2D(99, red, sizeof(red), 0, 0, 0, 1, 2, kTexFormatRGBA32);
    EXPECT_TRUE(d3d9kit::GetCalls().empty());
}

TEST(D3D9TextureRecordPool, RecordsComeFromBlocksOf255AndReturnToTheirBlock)
{
    D3D9TextureRecordPool pool;
    std::vector<D3D9TextureRecord*> records;
    // One more than a block holds, so that the last record opens a second block.
    for (int i = 0; i < 256; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(pool.GetLiveCount(), 256);
    EXPECT_EQ(records[255]->address, d3d9::kAddressClamp);
    // A record freed in the full first block is taken only once the last
    // block with room is full.
    D3D9TextureRecord* freed = records[10];
    // A non-default value is left in the record to prove later that reuse resets it.
    freed->mipBias = 3.0f;
    pool.Free(freed);
    D3D9TextureRecord* next = pool.Allocate();
    EXPECT_NE(next, freed) << "the second block still has room";
    // The second block already holds two records, the 256th and next, so 253 more fill its 255
    // places.
    for (int i = 0; i < 253; ++i)
        pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 2);
    D3D9TextureRecord* again = pool.Allocate();
    EXPECT_EQ(again, freed) << "the first block with room";
    EXPECT_EQ(again->mipBias, 0.0f) << "handed out with the defaults";
    // Both blocks are full again after the freed place was taken, so this allocation has to open
    // the third.
    pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 3);
}
} // namespace
