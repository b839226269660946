#include "GfxDeviceTestSupport.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"

using namespace gfxtest;

namespace
{
class GraphicsCapsChecks : public GfxDeviceFixture
{
protected:
    // Answers the requirement text with a device of `renderer` on this thread.
    std::string Requirement(int32_t renderer)
    {
        FakeApiDevice device(renderer);
        SetGfxDeviceForCurrentThread(&device);
        CoreString text;
        GetGraphicsCaps().CheckRequirements(text);
        SetGfxDeviceForCurrentThread(nullptr);
        return text.c_str();
    }
};

TEST_F(GraphicsCapsChecks, DeferredPathsNeedMemoryShaderLevelDepthAndTargets)
{
    const struct
    {
        uint32_t memoryMB;
        int32_t shaderCaps;
        bool depthFormat;
        int32_t mrts;
        bool legacy;
        bool deferred;
    } cases[] = {
        {449, 30, true, 4, false, false},  {450, 30, true, 4, true, true},     {0, 30, true, 4, true, true},
        {8192, 20, true, 4, false, false}, {8192, 30, false, 4, false, false}, {8192, 30, true, 3, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.memoryMB << " MB, sm " << c.shaderCaps << ", mrt " << c.mrts);
        Settings().memoryMB = c.memoryMB;
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps = c.shaderCaps;
        caps.supportsRenderTextureFormat[1] = c.depthFormat;
        caps.maxMRTs = c.mrts;
        caps.InitCommon();
        EXPECT_EQ(caps.supportsLegacyDeferred, c.legacy);
        EXPECT_EQ(caps.supportsDeferredShading, c.deferred);
    }
}

TEST_F(GraphicsCapsChecks, AnnouncementCopiesTheRenderLoopByte)
{
    GetGraphicsCaps().renderLoopCapabilityByte = 0x5A;
    GetGraphicsCaps().InitCommon();
    GetGraphicsCaps().InitCommon();
    EXPECT_EQ(GetRenderLoopCapabilityByte(), 0x5A);
    EXPECT_EQ(GetGlobalCallbacks().graphicsCapsInitialized.GetCount(), 1u);
}

TEST_F(GraphicsCapsChecks, RequirementTextNamesTheFirstUnmetNeed)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Test GPU";
    const struct
    {
        int32_t renderer;
        int32_t glLevel, major, minor;
        uint16_t vs, ps;
        bool rtt;
        bool linear;
        bool srgb;
        const char* text;
    } cases[] = {
        {17, 0, 3, 1, 0, 0, true, false, false,
         "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {17, 0, 3, 2, 0, 0, true, false, false, ""},
        {11, 2, 0, 0, 0, 0, true, false, false, "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {11, 2, 2, 0, 0, 0, true, false, false,
         "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {11, 4, 3, 0, 0, 0, true, false, false,
         "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {8, 1, 1, 1, 0, 0, true, false, false,
         "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {1, 0, 0, 0, 0, 0x0200, true, false, false, ""},
        {1, 0, 0, 0, 0x0101, 0x0200, true, false, false,
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (Test GPU)\r\nonly supports Shader Model 2.0"},
        {1, 0, 0, 0, 0x0300, 0x0104, true, false, false,
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (Test GPU)\r\nonly supports Shader Model 1.4"},
        {1, 0, 0, 0, 0x0300, 0x0300, false, false, false,
         "Render-to-texture GPU support is required.\r\nYour GPU (Test GPU)\r\nseems to not support it"},
        {4, 0, 0, 0, 0, 0, true, true, false, ""},
        {2, 0, 0, 0, 0, 0, true, true, false, "Your GPU (Test GPU) or driver doesn't support linear rendering"},
        {2, 0, 0, 0, 0, 0, true, true, true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << ": " << c.text);
        caps.gl.glLevel = c.glLevel;
        caps.gl.glMajorVersion = c.major;
        caps.gl.glMinorVersion = c.minor;
        caps.d3d9VertexShaderVersion = c.vs;
        caps.d3d9PixelShaderVersion = c.ps;
        caps.supportsRenderTextureFormat[0] = c.rtt;
        caps.d3d9BlendCaps = 1u << 2;
        caps.d3d9DestBlendCaps = 1u << 8;
        caps.d3d9StencilCaps = 1u << 8;
        caps.hasSRGBReadWrite = c.srgb;
        Settings().linear = c.linear;
        EXPECT_EQ(Requirement(c.renderer), c.text);
    }
    caps.d3d9VertexShaderVersion = 0x0300;
    caps.d3d9PixelShaderVersion = 0x0300;
    caps.supportsRenderTextureFormat[0] = true;
    caps.d3d9DestBlendCaps = 0;
    EXPECT_EQ(Requirement(1),
              "Blend operation SrcColor and DstColor support is required.\r\nYour GPU (Test GPU)\r\nseems to not "
              "support it");
    caps.d3d9DestBlendCaps = 1u << 8;
    caps.d3d9StencilCaps = 0;
    EXPECT_EQ(Requirement(1),
              "Two-sided stencil buffer support is required.\r\nYour GPU (Test GPU)\r\nseems to not support it");
}
} // namespace
