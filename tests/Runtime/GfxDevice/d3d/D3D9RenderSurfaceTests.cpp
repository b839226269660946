/*
 * Creates, binds, clears, resolves, copies and destroys render surfaces on a kit device and
 * compares the exact kit calls and log lines. The fixture keeps the handles it makes and destroys
 * them before the device, which a strict reset and a clean rebuild depend on. Expected strings
 * name kit objects by creation number: the back buffer's depth is ds1, so a test's first object is
 * number 2. Adding or reordering a creation in a test therefore changes the names expected further
 * down.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Support/LogCapture.h"

namespace
{
// A device whose adapter renders into A8R8G8B8 textures and offers the
// INTZ and NULL formats, with strict resets.
class D3D9RenderSurfaces : public D3D9KitFixture
{
protected:
    // Starts each test with a device that offers INTZ; a test that wants the other profile calls
    // Start again.
    void SetUp() override
    {
        D3D9KitFixture::SetUp();
        Start(true);
    }
    // Surfaces are destroyed through m_Device, so they must go before the base class deletes it.
    void TearDown() override
    {
        DestroySurfaces();
        D3D9KitFixture::TearDown();
    }
    // Replaces the current device with one on a new profile: surfaces first, then the device, then
    // the back end's module state. On the first call there are no surfaces and no device, so those
    // two steps do nothing.
    void Start(bool intz)
    {
        DestroySurfaces();
        DestroyDevice();
        CleanupD3D9();
        d3d9kit::DeviceProfile profile = d3d9kit::MakeStandardProfile();
        // Direct3D 9 refuses a Reset while DEFAULT-pool resources are alive; the strict profile
        // holds the back end to that rule.
        profile.strictReset = true;
        profile.formats.insert({d3d9::kUsageRenderTarget, d3d9::kRTypeTexture, d3d9::kFmtA8R8G8B8});
        profile.formats.insert({d3d9::kUsageRenderTarget, d3d9::kRTypeSurface, d3d9::kFmtNULL});
        // One depth texture format is offered at a time, so the choice between INTZ and DF16 shows
        // in the CreateTexture call.
        profile.formats.insert({d3d9::kUsageDepthStencil, d3d9::kRTypeTexture, intz ? d3d9::kFmtINTZ : d3d9::kFmtDF16});
        Use(profile);
        ASSERT_NE(Create(), nullptr) << printed;
        d3d9kit::ClearCalls();
    }
    // Makes a square colour surface. Id 0 gives a plain render target, any other id a texture
    // registered under it. Dimension 2 is 2D, 3 is 3D and 4 is a cube.
    RenderSurfaceHandle Color(TextureID id, int32_t size, int32_t samples = 1, int32_t dimension = 2,
                              uint32_t flags = 0)
    {
        return Keep(m_Device->CreateRenderColorSurface(id, size, size, samples, 0, dimension, 0, flags));
    }
    // Makes a square depth surface with one sample. Code 0 asks for no depth, 1 for 16 bits and 2
    // for 24 bits; a non-zero id asks for a depth texture.
    RenderSurfaceHandle Depth(TextureID id, int32_t size, int32_t code, uint32_t flags = 0)
    {
        return Keep(m_Device->CreateRenderDepthSurface(id, size, size, 1, 0, 2, code, flags));
    }
    // Records the handle even when creation failed, so failed surfaces are destroyed with the
    // others.
    RenderSurfaceHandle Keep(RenderSurfaceHandle surface)
    {
        m_Surfaces.push_back(surface);
        return surface;
    }
    // For a surface made by Color or Depth that is still in the list: erasing needs a found
    // element. It is taken off the list so that DestroySurfaces does not destroy it twice.
    void Destroy(RenderSurfaceHandle surface)
    {
        m_Surfaces.erase(std::find(m_Surfaces.begin(), m_Surfaces.end(), surface));
        m_Device->DestroyRenderSurface(surface);
    }
    // Clearing the list makes a second call harmless, as when a test calls this and TearDown does
    // so again. With an empty list m_Device is not touched and may be null.
    void DestroySurfaces()
    {
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        m_Surfaces.clear();
    }
    // Binds one colour target. Face -1 goes with a 2D target, 0 and up picks a cube face, and a
    // null depth unbinds the depth surface.
    void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth, uint32_t flags = 0, int32_t face = -1)
    {
        m_Device->SetRenderTargets(1, &color, depth, 0, face, flags);
    }
    // Goes through the device's placeholder surfaces, the same handles the active-surface getters
    // return when the back buffer is bound.
    void BindBackBuffer() { Bind(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()); }
    static bool Failed(RenderSurfaceHandle surface) { return (surface->flags & RenderSurface::kCreateFailed) != 0; }

    // Surfaces still to be destroyed; it must be empty before the device goes.
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(D3D9RenderSurfaces, SurfacesAreMadeByKindAndFormat)
{
    const std::string nullFormat = std::to_string(d3d9::kFmtNULL);
    const struct
    {
        const char* name;
        bool color;
        TextureID id;
        int32_t samples, dimension, code;
        uint32_t flags;
        // The whole expected kit line. Its first word also serves as the filter, so other calls
        // made during the creation do not matter. With mips a 64-pixel texture has 7 levels (64,
        // 32, 16, 8, 4, 2, 1); with generated mips it is created with 1 level and usage 401, the
        // render target bit 1 plus the mip generation bit 400 in hex.
        std::string call;
    } cases[] = {
        {"plain target, 4 samples", true, 0, 4, 2, 0, 0, "CreateRenderTarget 64 64 21 4"},
        {"8 samples fall to 4", true, 0, 8, 2, 0, 0, "CreateRenderTarget 64 64 21 4"},
        {"no colour output", true, 0, 1, 2, 0, 0x40, "CreateRenderTarget 64 64 " + nullFormat + " 0"},
        {"texture without mips", true, 5, 1, 2, 0, 0, "CreateTexture 64 64 1 1 21 0"},
        {"texture with mips", true, 6, 1, 2, 0, 0x2, "CreateTexture 64 64 7 1 21 0"},
        {"generated mips", true, 7, 1, 2, 0, 0x82, "CreateTexture 64 64 1 401 21 0"},
        {"cube", true, 8, 1, 4, 0, 0, "CreateCubeTexture 64 1 1 21 0"},
        {"depth texture", false, 9, 1, 2, 2, 0, "CreateTexture 64 64 1 2 " + std::to_string(d3d9::kFmtINTZ) + " 0"},
        {"shadow map", false, 10, 1, 2, 2, 0x8, "CreateTexture 64 64 1 2 80 0"},
        {"16-bit depth", false, 0, 1, 2, 1, 0, "CreateDepthStencilSurface 64 64 80 0"},
        {"24-bit depth", false, 0, 1, 2, 2, 0, "CreateDepthStencilSurface 64 64 75 0"},
    };
    for (const auto& c : cases)
    {
        d3d9kit::ClearCalls();
        RenderSurfaceHandle s =
            c.color ? Color(c.id, 64, c.samples, c.dimension, c.flags) : Depth(c.id, 64, c.code, c.flags);
        // (Flag 0x40 is also the head's creation-failed bit.)
        if ((c.flags & 0x40) == 0)
        {
            EXPECT_FALSE(Failed(s)) << c.name;
        }
        // Cuts the line at its first space: "CreateTexture 64 64 1 1 21 0" filters on
        // "CreateTexture", which does not match "CreateCubeTexture".
        const std::vector<std::string> made = CallsStartingWith(c.call.substr(0, c.call.find(' ')));
        EXPECT_EQ(made, std::vector<std::string>{c.call}) << c.name;
        // Surfaces with an id can be looked up as textures; id 0 is no texture and gives null.
        EXPECT_EQ(m_Device->GetNativeTexturePointer(c.id) != nullptr, c.id != 0) << c.name;
    }

    // No depth code: no surface; a 3D surface is refused.
    d3d9kit::ClearCalls();
    // Code 0 still returns a handle that counts as created, though the kit is asked for nothing.
    EXPECT_FALSE(Failed(Depth(0, 64, 0)));
    EXPECT_TRUE(d3d9kit::GetCalls().empty());
    LogCapture log;
    EXPECT_TRUE(Failed(Color(11, 64, 1, 3)));
    EXPECT_EQ(log.Count("RenderTexture creation error: D3D9 only supports 2D or CUBE textures"), 1);

    // Every DEFAULT-pool object goes with its surface: a strict reset passes.
    DestroySurfaces();
    d3d9kit::ScriptReset({});
    EXPECT_TRUE(ResetD3DDevice());
}

TEST_F(D3D9RenderSurfaces, DepthTexturesFallBackToDF16WithoutINTZ)
{
    // SetUp's device offered INTZ, so the device is rebuilt without it. The depth code below still
    // asks for 24 bits and gets DF16.
    Start(false);
    Depth(3, 32, 2);
    EXPECT_EQ(CallsStartingWith("CreateTexture"),
              std::vector<std::string>{"CreateTexture 32 32 1 2 " + std::to_string(d3d9::kFmtDF16) + " 0"});
}

TEST_F(D3D9RenderSurfaces, BindingShadowsTheTargetsAndThePlaceholdersStandForTheBackBuffer)
{
    RenderSurfaceHandle color = Color(5, 64);
    RenderSurfaceHandle depth = Depth(0, 64, 1);
    // The texture sampled at unit 2 is unbound before it becomes the target.
    const TextureBinding binding = {5, 2, 2, 0};
    // A Direct3D 9 texture must not be sampled while it is the render target, so Bind has to clear
    // unit 2 first.
    m_Device->SetTextures(2, 1, &binding);
    d3d9kit::ClearCalls();
    Bind(color, depth);
    // The order matters here: the sampled texture is released, then the targets are set. The
    // colour surface is object 2 and the depth surface object 3.
    EXPECT_EQ(d3d9kit::GetCalls(),
              (std::vector<std::string>{"SetTexture 2 null", "SetRenderTarget 0 tex2.0", "SetDepthStencilSurface ds3",
                                        "SetRenderState SRGBWRITEENABLE 0"}));
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), depth);

    d3d9kit::ClearCalls();
    // Counting starts after the first Bind. Of the next two, the repeated one is skipped and the
    // forced one counts, hence 1 below.
    m_Device->GetFrameStats().recording = true;
    Bind(color, depth);
    EXPECT_TRUE(d3d9kit::GetCalls().empty()) << "the same set-up binds nothing";
    Bind(color, depth, 1u << 4);
    EXPECT_EQ(CallsStartingWith("SetRenderTarget").size(), 1u) << "flag bit 4 binds again";
    EXPECT_EQ(m_Device->GetFrameStats().counters.renderTargetChanges, 1);

    // A render texture keeps the engine's rows; the back buffer flips them.
    d3d9kit::ClearCalls();
    // On the render texture y stays 0. On the back buffer it becomes 600 - 0 - 20 = 580. Vertex
    // constant 255 is written with each viewport.
    m_Device->SetViewport(Rectf(0, 0, 10, 20));
    BindBackBuffer();
    m_Device->SetViewport(Rectf(0, 0, 10, 20));
    EXPECT_EQ(d3d9kit::GetCalls(),
              (std::vector<std::string>{"SetViewport 0 0 10 20", "SetVertexShaderConstantF 255 1",
                                        "SetRenderTarget 0 backbuffer", "SetDepthStencilSurface ds1",
                                        "SetViewport 0 580 10 20", "SetVertexShaderConstantF 255 1"}));
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), m_Device->GetBackBufferDepthSurface());
    EXPECT_EQ(m_Device->GetFrameStats().counters.renderTargetChanges, 1) << "the back buffer is not counted";
    m_Device->GetFrameStats().recording = false;

    // Fewer targets unbind the slots past the new count; a cube binds the
    // face's level.
    RenderSurfaceHandle second = Color(0, 64);
    RenderSurfaceHandle cube = Color(6, 64, 1, 4);
    const RenderSurfaceHandle two[2] = {color, second};
    // Fills slot 1, so that the next single-target bind has something to unbind.
    m_Device->SetRenderTargets(2, two, depth, 0, -1, 0);
    d3d9kit::ClearCalls();
    Bind(cube, nullptr, 0, 3);
    // Slot 1 is emptied before slot 0 changes. "cube5.3.0" is object 5, face 3, level 0.
    EXPECT_EQ(d3d9kit::GetCalls(), (std::vector<std::string>{"SetRenderTarget 1 null", "SetRenderTarget 0 cube5.3.0",
                                                             "SetDepthStencilSurface null"}));
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
}

TEST_F(D3D9RenderSurfaces, DestroyingTheBoundTargetSwitchesToTheBackBuffer)
{
    RenderSurfaceHandle color = Color(5, 64);
    RenderSurfaceHandle other = Color(6, 64);
    Bind(color, nullptr);
    LogCapture log;
    d3d9kit::ClearCalls();
    // This surface is not bound, so it goes without a warning and the binding stays.
    Destroy(other);
    EXPECT_EQ(log.Count("Destroying active render texture"), 0);
    Destroy(color);
    EXPECT_EQ(log.Count("RenderTexture warning: Destroying active render texture. Switching to main context."), 1);
    EXPECT_EQ(CallsStartingWith("SetRenderTarget"), std::vector<std::string>{"SetRenderTarget 0 backbuffer"});
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    // The id no longer leads to the destroyed texture.
    EXPECT_EQ(m_Device->GetNativeTexturePointer(5), nullptr);

    // Clearing the back buffer's 24-bit depth clears stencil too; a D16
    // target's depth has none, and a target without colour output no colour.
    const float white[4] = {1, 1, 1, 1};
    d3d9kit::ClearCalls();
    m_Device->Clear(7, white, 1.0f, 0);
    // Flags 7 lose colour (1) because the target has no colour output, and stencil (4) because D16
    // has none, which leaves 2.
    RenderSurfaceHandle noColor = Color(0, 64, 1, 2, 0x40);
    Bind(noColor, Depth(0, 64, 1));
    m_Device->Clear(7, white, 1.0f, 0);
    EXPECT_EQ(CallsStartingWith("Clear"), (std::vector<std::string>{"Clear 7 FFFFFFFF 1 0", "Clear 2 FFFFFFFF 1 0"}));
}

TEST_F(D3D9RenderSurfaces, ResolvesAndGrabs)
{
    RenderSurfaceHandle multisampled = Color(0, 64, 4);
    RenderSurfaceHandle single = Color(5, 64);
    RenderSurfaceHandle small = Color(6, 32);
    RenderSurfaceHandle depth = Depth(7, 64, 2);
    LogCapture log;
    d3d9kit::ClearCalls();
    // Only the first resolve reaches the kit. The second differs in size; the third has the right
    // size but a depth destination, so each refusal is tested for its own reason.
    m_Device->ResolveColorSurface(multisampled, single);
    m_Device->ResolveColorSurface(multisampled, small);
    m_Device->ResolveColorSurface(multisampled, depth);
    EXPECT_EQ(CallsStartingWith("StretchRect"), std::vector<std::string>{"StretchRect rt2 tex3.0 0"});
    EXPECT_EQ(log.Count("RenderTexture: Resolving surfaces of different sizes."), 1);
    EXPECT_EQ(log.Count("RenderTexture: Resolving non-color surfaces."), 1);

    // The depth texture through the driver's RESZ hook, depth writes kept.
    GetD3D9Globals().device->SetRenderState(d3d9::kRsZWriteEnable, 1);
    d3d9kit::ClearCalls();
    // The depth texture is bound to sampler 0 as the destination, one point is drawn, and the
    // special point size written last triggers the copy. Point size is set to 0 beforehand so that
    // the last write is a change. Depth writes are off for the draw, so the point leaves the depth
    // alone, and are then put back to 1.
    m_Device->ResolveDepthIntoTexture(single, depth);
    EXPECT_EQ(d3d9kit::GetCalls(),
              (std::vector<std::string>{
                  "SetRenderState POINTSIZE 0", "SetTexture 0 tex5", "SetSamplerState 0 ADDRESSU 3",
                  "SetSamplerState 0 ADDRESSV 3", "SetSamplerState 0 ADDRESSW 3", "SetSamplerState 0 MINFILTER 1",
                  "SetSamplerState 0 MAGFILTER 1", "SetSamplerState 0 MIPFILTER 0", "SetSamplerState 0 MAXANISOTROPY 1",
                  "SetSamplerState 0 SRGBTEXTURE 0", "SetRenderState ZWRITEENABLE 0", "DrawPrimitiveUP 1 1 12",
                  "SetRenderState ZWRITEENABLE 1", "SetRenderState POINTSIZE 2141212672"}));

    // A grab reads the target's rows from the bottom: (0, 0, 16, 8) of the
    // 600-row back buffer is rows 592-600.
    d3d9kit::ClearCalls();
    // Only rows are flipped; the columns run from 4 to 4 + 16 = 20 as given.
    m_Device->GrabIntoRenderTexture(single, nullptr, 4, 0, 16, 8);
    EXPECT_EQ(CallsStartingWith("StretchRect"),
              std::vector<std::string>{"StretchRect backbuffer tex3.0 0 from 4 592 20 600"});
}

TEST_F(D3D9RenderSurfaces, CopiesNeedTheSameLevelsFormatPoolAndUsage)
{
    // Set before the uploads, since the checks below read a second mip level.
    GetD3D9Globals().caps.textureCaps |= d3d9::kTextureCapsMipMap;
    // Two managed 4x4 RGBA32 textures of 2 levels, one of 1 level.
    std::vector<uint8_t> data((4 * 4 + 2 * 2) * 4);
    // Level 0 takes 64 bytes and level 1 takes 16. All 80 values differ, so a copy from the wrong
    // level or offset shows.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    m_Device->UploadTexture2D(20, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 2, 0);
    const std::vector<uint8_t> zero(data.size(), 0);
    m_Device->UploadTexture2D(21, 2, zero.data(), zero.size(), 4, 4, kTexFormatRGBA32, 2, 0);
    m_Device->UploadTexture2D(22, 2, zero.data(), zero.size(), 4, 4, kTexFormatRGBA32, 1, 0);
    // Returns a copy of the level's bytes, so results can be compared after later calls.
    const auto level = [this](TextureID id, uint32_t l)
    { return *d3d9kit::GetTextureLevelBytes(m_Device->GetNativeTexturePointer(id), l); };

    LogCapture log;
    m_Device->CopyTexture(20, 21);
    EXPECT_EQ(level(21, 0), level(20, 0));
    EXPECT_EQ(level(21, 1), level(20, 1));
    // Same size, format and pool, so the level count is the only difference.
    m_Device->CopyTexture(20, 22);
    EXPECT_EQ(log.Count("Graphics.CopyTexture with different mip counts (src 2 dst 1)"), 1);

    // A managed texture into a render texture of the same size and format.
    RenderSurfaceHandle target = Color(23, 4);
    RenderSurfaceHandle other = Color(24, 4);
    ASSERT_FALSE(Failed(target));
    // The level counts differ too (2 against 1), yet the pool message is the one expected. Pool 1
    // is managed and pool 0 is default.
    m_Device->CopyTexture(20, 23);
    EXPECT_EQ(log.Count("Graphics.CopyTexture on D3D9 can only copy between same memory pools, e.g. can not copy "
                        "Texture2D into a RenderTexture (srcpool=1 dstpool=0)"),
              1);
    // Id 99 was never uploaded; the copy logs an error and texture 20 is not used as a
    // destination.
    m_Device->CopyTexture(99, 20);
    EXPECT_EQ(log.Count("could not find source D3D9 texture object"), 1);
    Color(25, 8);
    // The pools differ here as well, but the size mismatch is what gets reported.
    m_Device->CopyTexture(20, 25);
    EXPECT_EQ(log.Count("Graphics.CopyTexture with different D3D9 texture/mip sizes (src 4x4 dst 8x8)"), 1);

    // Render textures: StretchRect between their first levels.
    d3d9kit::ClearCalls();
    m_Device->CopyTexture(23, 24);
    // Three uploads took numbers 2 to 4, so ids 23 and 24 are objects 5 and 6.
    EXPECT_EQ(CallsStartingWith("StretchRect"), std::vector<std::string>{"StretchRect tex5.0 tex6.0 0"});
    (void)other;

    // One level, and a region that is only checked.
    m_Device->UploadTexture2D(26, 2, zero.data(), zero.size(), 4, 4, kTexFormatRGBA32, 2, 0);
    m_Device->CopyTextureElement(20, 0, 1, 26, 0, 1);
    EXPECT_EQ(level(26, 1), level(20, 1));
    // Level 0 of the destination keeps its 4 * 4 * 4 = 64 zero bytes, which shows that one level
    // alone was copied.
    EXPECT_EQ(level(26, 0), std::vector<uint8_t>(64, 0));
    d3d9kit::ClearCalls();
    m_Device->CopyTextureRegion(20, 0, 0, 0, 0, 2, 2, 26, 0, 0, 0, 0);
    EXPECT_TRUE(CallsStartingWith("LockRect").empty());
}
} // namespace
