/*
 * Checks what the Direct3D 9 device concludes about the adapter it is created on. A test edits a
 * standard adapter profile, passes it to Use and calls Create; the results are then read from the
 * global graphics caps, the Direct3D 9 extras and the text printed during creation. The profile
 * and the video memory size have to be set before Create, which works from them. Where a test
 * creates several devices, it destroys one before it makes the next.
 */
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Caps.h"

namespace
{
using d3d9kit::MakeStandardProfile;

class D3D9Caps : public D3D9KitFixture
{
protected:
    const GraphicsCaps& Caps() const { return GetGraphicsCaps(); }
    // This is a plain substring search, so a text of several lines has to appear in the output
    // unbroken and in the same order.
    static bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }
};

// Single capability bits and formats are set, and each must show up in its own field. Some are
// left out, and their fields have to read as missing.
TEST_F(D3D9Caps, DescriptionLinesAndFieldsFromTheAdapter)
{
    d3d9kit::DeviceProfile profile = MakeStandardProfile();
    d3d9::Caps& caps = profile.adapters[0].caps;
    caps.textureCaps = d3d9::kTextureCapsVolumeMap;
    caps.rasterCaps = d3d9::kRasterAnisotropy | d3d9::kRasterMipMapLodBias;
    caps.maxAnisotropy = 16;
    // The limit of 4096 expected below for textures and render textures comes from this height.
    caps.maxTextureHeight = 4096;
    // The 16 simultaneous textures come back as 16 samplers and 16 textures per program, but as 8
    // image units.
    caps.maxSimultaneousTextures = 16;
    caps.primitiveMiscCaps = d3d9::kPrimitiveMiscBlendOp | d3d9::kPrimitiveMiscMrtPostPixelShaderBlending;
    // This one bit, for the half float pair, is enough to set hasHalfVertexComponents.
    caps.declTypes = d3d9::kDeclTypesFloat16Pair;
    caps.presentationIntervals = d3d9::kPresentIntervalOne;
    // A format entry is a triple of usage, resource type and format. Usage 0 on a texture stands
    // for plain sampling; use as a render target or depth buffer needs an entry of its own, as in
    // the lines that follow.
    for (uint32_t format : std::vector<uint32_t>{d3d9::kFmtDXT1, d3d9::kFmtDXT5, d3d9::kFmtATI2, d3d9::kFmtA8L8})
        profile.formats.insert({0, d3d9::kRTypeTexture, format});
    profile.formats.insert({d3d9::kUsageRenderTarget, d3d9::kRTypeTexture, d3d9::kFmtA16B16G16R16F});
    profile.formats.insert({d3d9::kUsageDepthStencil, d3d9::kRTypeTexture, d3d9::kFmtINTZ});
    profile.formats.insert({d3d9::kUsageDepthStencil, d3d9::kRTypeTexture, d3d9::kFmtD16});
    // ATOC is entered as a surface and not as a texture, unlike the formats above.
    profile.formats.insert({0, d3d9::kRTypeSurface, d3d9::kFmtATOC});
    Use(profile);
    ASSERT_NE(Create(), nullptr);
    EXPECT_TRUE(Has(printed, "Direct3D:\n    Version:  Direct3D 9.0c [testdrv.dll 8.15.11.4660]\n"
                             "    Renderer: Test GPU\n    Vendor:   NVIDIA\n    VRAM:     1024 MB (via test)\n"))
        << printed;
    // The flags mirror the entries above: ATI2 shows as BC5=1, and the INTZ depth texture and the
    // ATOC surface set the flags of the same name.
    EXPECT_TRUE(Has(printed, "    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=0 INTZ=1 NULL=0 "
                             "RESZ=0 SlowINTZ=0 ATOC=1 BC4=0 BC5=1\n"))
        << printed;
    EXPECT_EQ(Caps().maxTextureSize, 4096);
    EXPECT_EQ(Caps().maxRenderTextureSize, 4096);
    EXPECT_EQ(Caps().maxTextureImageUnits, 8);
    EXPECT_EQ(Caps().maxSamplers, 16);
    EXPECT_EQ(Caps().maxTexturesPerProgram, 16) << "textured programs would be refused";
    EXPECT_TRUE(Caps().supports3DTextures);
    EXPECT_EQ(Caps().maxAnisotropy, 16);
    EXPECT_TRUE(Caps().hasHalfVertexComponents);
    EXPECT_TRUE(Caps().usesSwappedVertexColors);
    // Subtracting comes with the blend operation bit, while separate alpha blending depends on a
    // bit of its own that is not set here.
    EXPECT_TRUE(Caps().hasBlendSubtract);
    EXPECT_FALSE(Caps().hasSeparateAlphaBlend);
    // Both MRT bits are needed for more than one target.
    EXPECT_EQ(Caps().maxMRTs, 1);
    EXPECT_TRUE(Caps().supportsTextureFormat[10]);
    EXPECT_FALSE(Caps().supportsTextureFormat[11]);
    EXPECT_TRUE(Caps().supportsTextureFormat[27]);
    EXPECT_FALSE(Caps().supportsTextureFormat[14]);
    EXPECT_TRUE(Caps().supportsRenderTextureFormat[2]);
    EXPECT_TRUE(Caps().supportsRenderTextureFormat[7]);
    EXPECT_FALSE(Caps().supportsRenderTextureFormat[0]);
    EXPECT_EQ(Caps().copyTextureSupport, 5);
    EXPECT_EQ(Caps().vendorID, 0x10DE);
    EXPECT_EQ(Caps().rendererID, 0x1B80);
    const D3D9CapsExtra& extra = GetD3D9CapsExtra();
    // Interval one is the longest presentation interval in this profile, so it is the maximum.
    EXPECT_EQ(extra.maxSwapInterval, 1);
    EXPECT_TRUE(extra.hasA8L8);
    EXPECT_FALSE(extra.hasA8);
    EXPECT_TRUE(extra.mipLodBias);
    EXPECT_FALSE(extra.depthTextureBias);
}

// For vendor 0x10DE, pixel shader 2.0 turns off cubemap rendering and shadows, and driver 9147
// also turns off fullscreen antialiasing. The same driver with pixel shader 3.0 keeps all three,
// so the shader version decides first. The other rows cover the RESZ format and the lower bound on
// video memory.
TEST_F(D3D9Caps, VendorWorkaroundsAndMemory)
{
    // A driver version packs four 16-bit numbers: 0006, 000E, 000A and 23BB hex read 6.14.10.9147.
    // Adding 1 gives 9148, so the two constants sit on either side of the limit for the
    // antialiasing workaround.
    const uint64_t driver9147 = (uint64_t{0x0006000E} << 32) | 0x000A23BB;
    const uint64_t driver9148 = driver9147 + 1;
    const std::string cube = "D3D: disabling render to cubemap on pre-GeForce6\n";
    const std::string shadows = "D3D: disabling shadows on pre-GeForce6\n";
    const std::string aa = "D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n";
    const std::string vram = "D3D: VRAM amount suspiciously low (less than 32MB)\n";
    const struct
    {
        const char* name;
        uint32_t vendor;
        uint32_t pixelShader;
        uint64_t driver;
        int32_t memory;
        // Adds the RESZ surface format to the profile. Both rows that have it report RESZ=1, but
        // SlowINTZ=1 follows for vendor 0x1002 and not for 0x8086.
        bool resz;
        // Messages joined with + form one string and so must be printed back to back in that
        // order, while those in absent are looked up one by one.
        std::vector<std::string> lines;
        std::vector<std::string> absent;
        // Holds the expected value of both supportsRenderToCubemap and hasShadows, which switch
        // together in these rows.
        bool cubemaps;
        bool noAA;
        const char* slowIntz;
        // This is the reported amount, which can differ from the detected one: the 16 MB row
        // prints the warning and is raised to 32.
        float memoryMB;
    } cases[] = {
        {"nv ps2 9147",
         0x10DE,
         d3d9::ShaderVersion(2, 0),
         driver9147,
         256,
         false,
         {cube + shadows + aa},
         {},
         false,
         true,
         "SlowINTZ=0",
         256.0f},
        {"nv ps2 9148",
         0x10DE,
         d3d9::ShaderVersion(2, 0),
         driver9148,
         256,
         false,
         {cube + shadows},
         {aa},
         false,
         false,
         "SlowINTZ=0",
         256.0f},
        {"nv ps3",
         0x10DE,
         d3d9::ShaderVersion(3, 0),
         driver9147,
         256,
         false,
         {},
         {cube, shadows, aa},
         true,
         false,
         "SlowINTZ=0",
         256.0f},
        {"ati resz",
         0x1002,
         d3d9::ShaderVersion(2, 0),
         driver9147,
         256,
         true,
         {},
         {cube},
         true,
         false,
         "RESZ=1 SlowINTZ=1",
         256.0f},
        {"intel resz",
         0x8086,
         d3d9::ShaderVersion(2, 0),
         driver9147,
         256,
         true,
         {},
         {},
         true,
         false,
         "RESZ=1 SlowINTZ=0",
         256.0f},
        {"16 MB",
         0x8086,
         d3d9::ShaderVersion(3, 0),
         driver9147,
         16,
         false,
         {vram},
         {},
         true,
         false,
         "SlowINTZ=0",
         32.0f},
    };
    for (const auto& c : cases)
    {
        d3d9kit::DeviceProfile profile = MakeStandardProfile();
        profile.adapters[0].identifier.vendorId = c.vendor;
        profile.adapters[0].identifier.driverVersion = c.driver;
        profile.adapters[0].caps.pixelShaderVersion = c.pixelShader;
        // All rows get the same D16 depth texture, so a difference in hasShadows comes from the
        // vendor and the shader version and not from the formats.
        profile.formats.insert({d3d9::kUsageDepthStencil, d3d9::kRTypeTexture, d3d9::kFmtD16});
        if (c.resz)
            profile.formats.insert({d3d9::kUsageRenderTarget, d3d9::kRTypeSurface, d3d9::kFmtRESZ});
        s_VideoMemoryMB = c.memory;
        Use(profile);
        ASSERT_NE(Create(), nullptr) << c.name;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(printed, line)) << c.name << ": " << printed;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(Has(printed, line)) << c.name;
        EXPECT_TRUE(Has(printed, c.slowIntz)) << c.name << ": " << printed;
        EXPECT_EQ(Caps().supportsRenderToCubemap, c.cubemaps) << c.name;
        EXPECT_EQ(Caps().hasShadows, c.cubemaps) << c.name;
        EXPECT_EQ(GetD3D9CapsExtra().noFullscreenAntialiasing, c.noAA) << c.name;
        EXPECT_EQ(Caps().videoMemoryMB, c.memoryMB) << c.name;
        DestroyDevice();
        // The caps are global and outlive the device. Without the reset, a value set for one row
        // could still be there when the next device is created.
        GetGraphicsCaps().Reset();
    }
}

// A reference device gets a prefix on the renderer name, its own vendor name and a memory size
// that does not follow the detected one. The second half covers texture sizes that are not powers
// of two and a vendor id without a known name.
TEST_F(D3D9Caps, ReferenceDeviceUnknownVendorAndNonPowerOfTwoRules)
{
    d3d9kit::DeviceProfile profile = MakeStandardProfile();
    profile.adapters[0].identifier.vendorId = 0;
    Use(profile);
    // The 8 MB given here would be under the 32 MB bound of a normal device; the reference device
    // reports 128 instead.
    s_VideoMemoryMB = 8;
    ASSERT_NE(Create(true), nullptr);
    EXPECT_STREQ(Caps().rendererString.c_str(), "REF on Test GPU");
    EXPECT_STREQ(Caps().vendorString.c_str(), "REFERENCE");
    EXPECT_EQ(Caps().videoMemoryMB, 128.0f);
    EXPECT_TRUE(Has(printed, "    VRAM:     128 MB (via )\n")) << printed;
    DestroyDevice();

    // The Pow2 bit means that sizes must be powers of two. Alone it gives 0, no support; with the
    // conditional bit it gives 1, restricted support; without it the answer is 2, full support,
    // whether or not the conditional bit is set.
    const struct
    {
        uint32_t textureCaps;
        int32_t npot;
    } cases[] = {{d3d9::kTextureCapsPow2 | d3d9::kTextureCapsNonPow2Conditional, 1},
                 {d3d9::kTextureCapsPow2, 0},
                 {d3d9::kTextureCapsNonPow2Conditional, 2},
                 {0, 2}};
    for (const auto& c : cases)
    {
        profile = MakeStandardProfile();
        profile.adapters[0].identifier.vendorId = 0xABCD;
        profile.adapters[0].caps.textureCaps = c.textureCaps;
        Use(profile);
        ASSERT_NE(Create(), nullptr);
        EXPECT_EQ(Caps().npotSupport, c.npot) << c.textureCaps;
        EXPECT_EQ(Caps().npotRenderTextureSupport, c.npot) << c.textureCaps;
        // The unknown id is printed in lower-case hex, so 0xABCD reads abcd.
        EXPECT_STREQ(Caps().vendorString.c_str(), "Unknown (ID=abcd)");
        DestroyDevice();
    }
}
} // namespace
