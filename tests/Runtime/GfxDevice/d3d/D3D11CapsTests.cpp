/*
 * Creates a device on the Direct3D 11 kit from a profile and checks the capabilities and
 * description that come out, at levels 11.0, 10.1 and 11.1. Tests adjust the profile first, then
 * call Start, which creates the device and returns the filled record. A last test calls the lookup
 * functions directly, without a device.
 */
#include <string>

#include "D3D11KitFixture.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Caps.h"

namespace
{
// One device on the kit at the level asked for; caps filled, lines printed.
class D3D11Caps : public D3D11KitFixture
{
protected:
    static d3d11kit::DeviceProfile Profile(int32_t level, uint32_t vendor, uint32_t device)
    {
        d3d11kit::DeviceProfile profile;
        // The name carries a non-ASCII letter as UTF-16; the description test expects it back as
        // the UTF-8 bytes c3 a9.
        dxgi::AdapterProfile adapter = MakeAdapter(u"Kit Adapter \u00e9", vendor, device);
        adapter.desc.dedicatedVideoMemory = 1024ull << 20;
        profile.factory.adapters = {adapter};
        profile.hardwareLevels = {level};
        return profile;
    }

    // Changes to the profile must be made before this call, since the record is returned straight
    // after creation. A failed creation is reported with the printed lines but does not stop the
    // test.
    const GraphicsCaps& Start(const d3d11kit::DeviceProfile& profile)
    {
        Use(profile, {});
        EXPECT_NE(Create(), nullptr) << printed;
        return GetGraphicsCaps();
    }
};

TEST_F(D3D11Caps, Level110FillsTheRecordAndPrintsTheDescription)
{
    d3d11kit::DeviceProfile profile = Profile(d3d11::kFeatureLevel11_0, 0x10DE, 0x1B80);
    profile.formatSupport[28] = d3d11::kFormatSupportTexture2D;
    // 0x10 is not the 2D texture bit (0x20 in Direct3D 11), so this format reports some support
    // without counting as a 2D texture.
    profile.formatSupport[71] = 0x10;
    // The key is the format shifted left by 8 with the sample count in the low byte: 28 and 4 give
    // 7172. The count is expected back as bit 4 of renderTextureSampleMask[0].
    profile.qualityLevels[28u << 8 | 4] = 1;
    profile.qualityLevels[19u << 8 | 8] = 2;
    profile.tiledResourcesTier = 3;
    profile.factory.windowedStereo = true;
    const GraphicsCaps& caps = Start(profile);
    EXPECT_EQ(printed, "Direct3D:\n"
                       "    Version:  Direct3D 11.0 [level 11.0]\n"
                       "    Renderer: Kit Adapter \xc3\xa9 (ID=0x1b80)\n"
                       "    Vendor:   NVIDIA\n"
                       "    VRAM:     1024 MB\n");
    EXPECT_EQ(caps.d3d11FeatureLevelClass, 5);
    EXPECT_EQ(caps.shaderCaps, 50);
    EXPECT_EQ(caps.maxTextureSize, 16384);
    EXPECT_EQ(caps.maxCubeMapSize, 16384);
    EXPECT_TRUE(caps.supportsComputeShaders);
    EXPECT_TRUE(caps.supports3DRenderTextures);
    EXPECT_EQ(caps.maxRandomWriteTargets, 8);
    EXPECT_EQ(caps.maxTexturesPerProgram, 32);
    EXPECT_TRUE(caps.usesReversedZBuffer);
    EXPECT_EQ(caps.maxMRTs, 8);
    EXPECT_TRUE(caps.hasBlendLogicOps);
    EXPECT_TRUE(caps.hasTimerQuery);
    EXPECT_TRUE(caps.hasWindowedStereo);
    EXPECT_EQ(caps.supportsSparseTextures, 2);
    EXPECT_EQ(caps.copyTextureSupport, 31);
    // Texture formats: what the device reports for the 2D bit, 9 always.
    EXPECT_TRUE(caps.supportsTextureFormat[2]);
    EXPECT_FALSE(caps.supportsTextureFormat[10]);
    EXPECT_TRUE(caps.supportsTextureFormat[9]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[4]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[23]);
    EXPECT_EQ(caps.renderTextureSampleMask[0], 1u << 4);
    EXPECT_EQ(caps.msaaDepthSampleBits[2], 1u << 8);
    EXPECT_EQ(caps.msaaDepthSampleBits[0], 0xFFFFFFFFu);
}

TEST_F(D3D11Caps, LowerLevelsNarrowTheRecord)
{
    d3d11kit::DeviceProfile profile = Profile(d3d11::kFeatureLevel10_1, 0x8086, 0x0166);
    // With this and query creation switched off in the kit, blend logic ops and timer queries are
    // expected to be absent.
    profile.hasDevice1 = false;
    profile.queriesCreate = false;
    const GraphicsCaps& caps = Start(profile);
    // The first number stays 11.0 at a lower level; only the bracketed part follows the device.
    EXPECT_EQ(caps.fullVersionString, "Direct3D 11.0 [level 10.1]");
    EXPECT_EQ(caps.vendorString, "Intel");
    EXPECT_EQ(caps.shaderCaps, 41);
    EXPECT_TRUE(caps.supportsCubemapArrayTextures);
    EXPECT_FALSE(caps.supports3DRenderTextures);
    EXPECT_FALSE(caps.supportsComputeShaders);
    EXPECT_EQ(caps.maxRandomWriteTargets, 1);
    EXPECT_EQ(caps.maxTexturesPerProgram, 32);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[10]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[23]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[5]);
    EXPECT_FALSE(caps.hasBlendLogicOps);
    EXPECT_FALSE(caps.hasTimerQuery);
    EXPECT_FALSE(caps.hasWindowedStereo);
}

TEST_F(D3D11Caps, Level111AddsTheWideRenderTextureFormats)
{
    const GraphicsCaps& caps = Start(Profile(d3d11::kFeatureLevel11_1, 0x1002, 1));
    EXPECT_EQ(caps.d3d11FeatureLevelClass, 6);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[4]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[5]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[6]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[21]);
}

TEST(D3D11CapsTables, VendorNamesMemoryAndLevelClasses)
{
    char name[64];
    // An unlisted id is printed in hexadecimal without a prefix, while 0 has a name of its own.
    GetD3D11VendorName(0x1234, name, sizeof(name));
    EXPECT_STREQ(name, "Unknown (ID=1234)");
    GetD3D11VendorName(0x4144564E, name, sizeof(name));
    EXPECT_STREQ(name, "NVIDIA");
    GetD3D11VendorName(0, name, sizeof(name));
    EXPECT_STREQ(name, "REFERENCE");

    // Inputs are bytes, hence the shifts by 20, and the result is megabytes. In the first row 256
    // dedicated plus half of the 1024 shared gives 768; in the last, 1024 dedicated stays 1024
    // despite 4096 shared.
    const struct
    {
        uint64_t dedicated, dedicatedSystem, shared;
        float megabytes;
    } memory[] = {
        {256ull << 20, 0, 1024ull << 20, 768.0f},
        {0, 0, 64ull << 20, 128.0f},
        {0, 300ull << 20, 4096ull << 20, 300.0f},
        {0, 0, 2048ull << 20, 2048.0f},
        {1024ull << 20, 0, 4096ull << 20, 1024.0f},
    };
    for (const auto& m : memory)
    {
        d3d11::AdapterDesc desc;
        desc.dedicatedVideoMemory = m.dedicated;
        desc.dedicatedSystemMemory = m.dedicatedSystem;
        desc.sharedSystemMemory = m.shared;
        EXPECT_EQ(ComputeD3D11VideoMemoryMB(desc), m.megabytes);
    }

    EXPECT_EQ(GetD3D11FeatureLevelClass(d3d11::kFeatureLevel9_3), 2);
    EXPECT_EQ(GetD3D11FeatureLevelClass(0xc000), 0);
    EXPECT_EQ(GetRenderTextureDXGIFormat(20, true), 91);
    // The answer -1 cannot be confused with a DXGI format, since those numbers start at 0.
    EXPECT_EQ(GetRenderTextureDXGIFormat(7, false), -1);
    EXPECT_EQ(GetRenderTextureDXGIFormat(24, false), -1);
}
} // namespace
