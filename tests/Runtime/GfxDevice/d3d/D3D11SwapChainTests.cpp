/*
 * Drives mode switches, resizes and presents of the D3D11 swap chain and checks the calls the kit
 * records. With equal window and render sizes the scene renders straight into the back buffer; a
 * different render size, or stereo, puts an intermediate surface in between, which PresentFrame
 * draws over the back buffer before it presents and then binds again. The second fixture adds
 * hooks for the destination rectangle and the copy pass. Surfaces belong to the current mode, so
 * tests fetch them, and name their views, after the switch they check.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Kits/DXGI/DxgiFactory.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SwapChain.h"

namespace
{
void* const kWindow = reinterpret_cast<void*>(0x5150);

// The first size is that of the window and back buffer, the second the one the scene renders at;
// whether they are equal decides if a plain mode needs an intermediate. The refresh rate of 60 and
// the vsync count of 1 come back in the recorded calls, as in "ResizeTarget 1920 1080 60" and
// "Present 1 0".
SwitchResolutionArgs Mode(int32_t windowWidth, int32_t windowHeight, int32_t renderWidth, int32_t renderHeight,
                          bool stereo = false)
{
    SwitchResolutionArgs args;
    args.window = kWindow;
    args.backBufferWidth = windowWidth;
    args.backBufferHeight = windowHeight;
    args.width = renderWidth;
    args.height = renderHeight;
    args.refreshRate = 60;
    args.stereo = stereo;
    args.vSyncCount = 1;
    return args;
}

// The hook is set to the address of a free function, which has no fixture to ask, so its answer
// lives here. It outlasts a test, so a test that sets it also has to put it back.
bool g_Linear = false;
bool Linear()
{
    return g_Linear;
}

class D3D11SwapChains : public D3D11ShadingFixture
{
protected:
    void SetUp() override
    {
        D3D11ShadingFixture::SetUp();
        ClearBackEndScreenCalls();
    }
    void TearDown() override
    {
        D3D11ShadingFixture::TearDown();
        ClearBackEndScreenCalls();
    }
    SwapChainD3D11& Chain() { return Device().GetMainSwapChain(); }
    // The cast is unchecked: the handle must be a color surface made by the D3D11 device, not a
    // depth surface.
    const RenderColorSurfaceD3D11& Color(RenderSurfaceHandle surface)
    {
        return *static_cast<const RenderColorSurfaceD3D11*>(surface);
    }
};

TEST_F(D3D11SwapChains, EqualSizesRenderIntoTheBackBufferOtherSizesIntoIntermediates)
{
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(640, 480, 640, 480), counts));
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 12);
    ASSERT_EQ(d3d11kit::GetStateRecord().swapChains.size(), 1u);
    const dxgi::SwapChainRequest& request = d3d11kit::GetStateRecord().swapChains[0];
    // Set when the chain was made through the later factory interface; the stereo test takes that
    // interface away and sees false.
    EXPECT_TRUE(request.later);
    EXPECT_EQ(request.format, 28u);
    EXPECT_EQ(request.bufferUsage, 0x30u);
    EXPECT_EQ(request.flags, 2u);
    EXPECT_EQ(dxgi::GetWindowAssociationFlags(), 3u);
    EXPECT_FALSE(Chain().HasSeparateRenderSize());
    const RenderColorSurfaceD3D11& back = Color(Chain().GetBackBuffer(0));
    EXPECT_EQ(d3d11kit::GetDebugName(back.texture), "SwapChain-BackBuffer-Texture-640x480");
    // Marks the surface that the scene uses as its back buffer. In the second mode below the
    // window's own buffer has 0 here, because the intermediate takes over that role.
    EXPECT_EQ(back.backBuffer, 1);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), FindRenderTargetViewD3D11(back, 8));
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 640);

    // 1280 x 720 in a 1920 x 1080 window: the scene goes into an
    // intermediate of the render size, a texture of its own.
    d3d11kit::ClearStateRecord();
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(1920, 1080, 1280, 720), counts));
    EXPECT_TRUE(Chain().HasSeparateRenderSize());
    EXPECT_EQ(CountCalls("ResizeTarget 1920 1080 60"), 1u);
    EXPECT_EQ(CountCalls("ResizeBuffers 1 1920 1080 28"), 1u);
    const RenderColorSurfaceD3D11& intermediate = Color(Chain().GetColorSurface(0));
    EXPECT_EQ(intermediate.width, 1280);
    ASSERT_NE(intermediate.texture, nullptr);
    EXPECT_NE(intermediate.textureId, 0);
    EXPECT_EQ(Device().FindTextureD3D11(intermediate.textureId)->texture, intermediate.texture);
    EXPECT_EQ(Color(Chain().GetBackBuffer(0)).width, 1920);
    EXPECT_EQ(Color(Chain().GetBackBuffer(0)).backBuffer, 0);
    // The device answers with the surface the scene renders into, so callers see 1280 while the
    // window's buffer is 1920 wide.
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 1280);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), FindRenderTargetViewD3D11(intermediate, 8));
    EXPECT_EQ(m_Device->GetDefaultRenderTextureFormat(), 0);

    // A resize sets the back buffers up again at the new size.
    ResizeSwapChainD3D11(800, 600);
    EXPECT_EQ(CountCalls("ResizeBuffers 1 800 600 28"), 1u);
}

TEST_F(D3D11SwapChains, TheBackBufferBindsWithTheSwapChainsDepthSurface)
{
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 64, 32), counts));
    const RenderDepthSurfaceD3D11& depth = *static_cast<const RenderDepthSurfaceD3D11*>(Chain().GetDepthSurface(0));
    ASSERT_NE(depth.depthView, nullptr);
    // The record shows views by debug name, so naming them before the call makes the binding
    // readable as text.
    SetD3D11DebugName(depth.depthView, "MainDepth");
    SetD3D11DebugName(Color(Chain().GetBackBuffer(0)).targetViews[1].view, "Back");
    d3d11kit::ClearStateRecord();
    RenderSurfaceHandle color = m_Device->GetBackBufferColorSurface();
    m_Device->SetRenderTargets(1, &color, m_Device->GetBackBufferDepthSurface(), 0, 0, 16);
    EXPECT_EQ(CountCalls("OMSetRenderTargets 1 Back MainDepth"), 1u);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), m_Device->GetBackBufferDepthSurface());
}

TEST_F(D3D11SwapChains, LinearColorSpaceUsesTheSRGBFormatForThePrimaryView)
{
    GfxDeviceHooks hooks = GetGfxDeviceHooks();
    hooks.isLinearColorSpace = &Linear;
    SetGfxDeviceHooks(&hooks);
    g_Linear = true;
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 64, 32), counts));
    const std::vector<d3d11::RenderTargetViewDesc>& views = d3d11kit::GetStateRecord().renderTargetViews;
    // Guards the index below, since size() - 2 would wrap around with fewer than two views.
    ASSERT_GE(views.size(), 2u);
    // The primary view is made first and has the sRGB format 29; the second view follows with the
    // plain format 28.
    EXPECT_EQ(views[views.size() - 2].format, 29u);
    EXPECT_EQ(views.back().format, 28u);
    EXPECT_EQ(d3d11kit::GetStateRecord().swapChains[0].format, 29u);
    EXPECT_EQ(CountCalls("ResizeBuffers 1 64 32 29"), 1u);
    g_Linear = false;
}

TEST_F(D3D11SwapChains, StereoNeedsTheLaterFactoryWithWindowedStereo)
{
    int32_t counts[3] = {};
    EXPECT_FALSE(SwitchResolutionD3D11(Mode(64, 32, 64, 32, true), counts));
    d3d11kit::DeviceProfile profile;
    profile.factory.hasFactory2 = false;
    Start(profile);
    EXPECT_FALSE(SwitchResolutionD3D11(Mode(64, 32, 64, 32, true), counts));
    // Without the later factory stereo is refused, but the same size without stereo still works
    // through the earlier interface.
    EXPECT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 64, 32), counts));
    EXPECT_FALSE(d3d11kit::GetStateRecord().swapChains.back().later);

    profile.factory.hasFactory2 = true;
    profile.factory.windowedStereo = true;
    Start(profile);
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 64, 32, true), counts));
    EXPECT_EQ(Chain().GetEyeCount(), 2);
    // Stereo counts as a separate render size even though both sizes are 64 x 32.
    EXPECT_TRUE(Chain().HasSeparateRenderSize());
    EXPECT_EQ(d3d11kit::GetStateRecord().swapChains.back().swapEffect, 3u);
    // A stereo back buffer is a texture array with one slice per eye, so views that start at slice
    // 1 belong to the second eye.
    size_t secondEye = 0;
    for (const d3d11::RenderTargetViewDesc& view : d3d11kit::GetStateRecord().renderTargetViews)
        secondEye += view.viewDimension == d3d11::kRtvDimensionTexture2DArray && view.firstArraySlice == 1 ? 1 : 0;
    EXPECT_EQ(secondEye, 2u) << "eye 1's two views are of slice 1";
    // Each eye renders into its own intermediate.
    Device().BindBackBufferEye(1);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), FindRenderTargetViewD3D11(Color(Chain().GetColorSurface(1)), 8));
    Device().BindBackBufferEye(0);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), FindRenderTargetViewD3D11(Color(Chain().GetColorSurface(0)), 8));
}

TEST_F(D3D11SwapChains, PresentWaitsOnTheOldestFrameAndStepsTheBufferIndex)
{
    m_Device->PresentFrame();
    EXPECT_EQ(d3d11kit::GetStateRecord().presents, 0) << "no swap chain yet";
    d3d11kit::DeviceProfile profile;
    // An event query answers busy three times before it is done, which turns waiting into a number
    // of polls that can be checked.
    profile.eventQueryBusyPolls = 3;
    profile.factory.adapters = {MakeAdapter(u"Shading", 0x10DE, 1)};
    // The multi-GPU count is an option read at creation, so the fixture's device is torn down and
    // a new one made with it.
    DestroyDevice();
    CleanupD3D11Device();
    Use(profile, {"-force-multigpu", "3"});
    ASSERT_NE(Create(), nullptr);
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 64, 32), counts));
    d3d11kit::ClearStateRecord();
    std::vector<int32_t> indices;
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        // The index is read after the present that moves it: from 0 it goes to 1 and 2, then wraps
        // at the forced count of 3 back to 0, and the fourth frame gives 1.
        m_Device->PresentFrame();
        indices.push_back(m_Device->GetCurrentSwapChainBufferIndex());
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{1, 2, 0, 1}));
    EXPECT_EQ(CountCalls("Present 1 0"), 4u);
    // Two frames may be in flight: the third and fourth wait on the oldest
    // (three busy answers, then done).
    EXPECT_EQ(d3d11kit::GetStateRecord().queryPolls, 8);
    EXPECT_EQ(m_Device->GetSwapChainBufferCount(), 3);
}

TEST_F(D3D11SwapChains, APresentStretchesTheIntermediatesOverTheBackBuffers)
{
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 64, 32), counts));
    d3d11kit::ClearStateRecord();
    m_Device->PresentFrame();
    EXPECT_TRUE(d3d11kit::GetStateRecord().draws.empty()) << "equal sizes present the back buffer as it is";

    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 32, 16), counts));
    // Taken after the second switch, which sets up the surfaces for the new sizes; the present
    // below works on these.
    const RenderColorSurfaceD3D11& scene = Color(Chain().GetColorSurface(0));
    const RenderColorSurfaceD3D11& back = Color(Chain().GetBackBuffer(0));
    // The blit reads the scene through its shader view and writes through the back buffer's second
    // target view, the one without sRGB.
    SetD3D11DebugName(scene.view, "Scene");
    SetD3D11DebugName(back.targetViews[1].view, "Back");
    d3d11kit::ClearStateRecord();
    m_Device->PresentFrame();

    ASSERT_EQ(d3d11kit::GetStateRecord().draws.size(), 1u);
    const d3d11kit::DrawRecord& draw = d3d11kit::GetStateRecord().draws[0];
    EXPECT_EQ(draw.shaders[0], "InternalBlit-VS");
    EXPECT_EQ(draw.shaders[1], "InternalBlit-PS");
    std::vector<std::string> order;
    for (const std::string& call : Calls())
        if (call.rfind("OMSetRenderTargets", 0) == 0 || call.rfind("PSSetShaderResources 0", 0) == 0 ||
            call.rfind("Draw", 0) == 0 || call.rfind("Present", 0) == 0)
            order.push_back(call);
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order[0], "OMSetRenderTargets 1 Back null");
    EXPECT_EQ(order[1], "PSSetShaderResources 0 Scene");
    EXPECT_EQ(order[2].rfind("Draw", 0), 0u) << order[2];
    // D3D11 does not let a texture be shader input and render target at once. The scene has to
    // leave slot 0 before it is bound as the target again.
    EXPECT_EQ(order[3], "PSSetShaderResources 0 null");
    EXPECT_EQ(order.back(), "Present 1 0");
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), FindRenderTargetViewD3D11(scene, 8))
        << "the scene is bound again";
}
} // namespace

namespace
{
int32_t g_ScreenRect[4] = {};
bool g_HasScreen = false;
int32_t g_CopyPasses = 0;
// A value of -1 means there is no copy pass, and the present then uses the internal blit.
int32_t g_CopyPassMask = -1;
bool ScreenRect(int32_t rect[4])
{
    std::copy(g_ScreenRect, g_ScreenRect + 4, rect);
    return g_HasScreen;
}
// What the copy material's pass sets on the device (its programs).
std::function<void()> g_ApplyCopyPass;
int32_t CopyPass()
{
    ++g_CopyPasses;
    if (g_ApplyCopyPass)
        g_ApplyCopyPass();
    return g_CopyPassMask;
}

class D3D11ScreenBlits : public D3D11SwapChains
{
protected:
    void SetUp() override
    {
        D3D11SwapChains::SetUp();
        g_HasScreen = true;
        g_CopyPasses = 0;
        g_CopyPassMask = 1 | 4 | 8;
        GfxDeviceHooks hooks = GetGfxDeviceHooks();
        hooks.getScreenDestinationRect = &ScreenRect;
        hooks.prepareScreenCopyPass = &CopyPass;
        SetGfxDeviceHooks(&hooks);
        // The lambda holds the fixture, so TearDown empties it before the fixture goes. Braced
        // lists are evaluated left to right, which makes the program from Make(17) the last one in
        // m_Programs; the copy test expects to find it there with back().
        g_ApplyCopyPass = [this]
        {
            SetShaders({nullptr, Make(15, {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}}), Make(17)},
                       {nullptr, &m_NoParameters, &m_NoParameters}, {});
        };
    }
    void TearDown() override
    {
        g_ApplyCopyPass = nullptr;
        D3D11SwapChains::TearDown();
    }
    GpuProgramParamLayout m_NoParameters;
    // Target, resource, viewport, clear, draw and present calls in order.
    std::vector<std::string> BlitCalls() const
    {
        std::vector<std::string> order;
        // No prefix is the beginning of another, so a call is added at most once. The 0 after
        // PSSetShaderResources keeps to the slot the scene is read from.
        for (const std::string& call : Calls())
            for (const char* prefix : {"OMSetRenderTargets", "PSSetShaderResources 0", "RSSetViewports",
                                       "ClearRenderTargetView", "Draw", "Present"})
                if (call.rfind(prefix, 0) == 0)
                    order.push_back(call);
        return order;
    }
};

TEST_F(D3D11ScreenBlits, TheCopyPassDrawsTheSceneIntoTheScreenRectangleOfABlackBackBuffer)
{
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 64, 32), counts));
    m_Device->PresentFrame();
    EXPECT_EQ(g_CopyPasses, 0) << "equal sizes need no copy";

    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 32, 16), counts));
    const RenderColorSurfaceD3D11& scene = Color(Chain().GetColorSurface(0));
    const RenderColorSurfaceD3D11& back = Color(Chain().GetBackBuffer(0));
    SetD3D11DebugName(scene.view, "Scene");
    SetD3D11DebugName(back.targetViews[0].view, "BackSRGB");
    SetD3D11DebugName(back.targetViews[1].view, "Back");
    // Letterboxed: 16 columns of black on either side.
    const int32_t letterbox[4] = {16, 0, 32, 32};
    std::copy(letterbox, letterbox + 4, g_ScreenRect);
    d3d11kit::ClearStateRecord();
    m_Device->PresentFrame();
    EXPECT_EQ(g_CopyPasses, 1);
    const std::vector<std::string> order = BlitCalls();
    ASSERT_GE(order.size(), 7u);
    // The rectangle leaves part of the buffer uncovered, so the buffer is cleared through both of
    // its views before the draw; a clear after it would wipe the scene.
    EXPECT_EQ(order[0], "ClearRenderTargetView BackSRGB 0 0 0 0");
    EXPECT_EQ(order[1], "ClearRenderTargetView Back 0 0 0 0");
    EXPECT_EQ(order[2], "OMSetRenderTargets 1 Back null");
    EXPECT_EQ(order[3], "RSSetViewports 16 0 32 32 0 1");
    EXPECT_EQ(order[4], "PSSetShaderResources 0 Scene");
    EXPECT_EQ(order[5].rfind("Draw", 0), 0u) << order[5];
    EXPECT_EQ(order.back(), "Present 1 0");
    ASSERT_EQ(d3d11kit::GetStateRecord().draws.size(), 1u);
    EXPECT_EQ(d3d11kit::GetStateRecord().draws[0].shaders[1],
              d3d11kit::GetDebugName(dynamic_cast<GpuProgramD3D11*>(m_Programs.back())->GetShader()))
        << "the pass's programs draw";
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), FindRenderTargetViewD3D11(scene, 8))
        << "the scene is bound again";
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 32);

    // A rectangle over the whole window clears nothing; without a copy pass
    // the internal blit draws into it.
    const int32_t whole[4] = {0, 0, 64, 32};
    std::copy(whole, whole + 4, g_ScreenRect);
    g_CopyPassMask = -1;
    d3d11kit::ClearStateRecord();
    m_Device->PresentFrame();
    EXPECT_EQ(CountCalls("ClearRenderTargetView"), 0u);
    EXPECT_EQ(CountCalls("RSSetViewports 0 0 64 32 0 1"), 1u);
    ASSERT_EQ(d3d11kit::GetStateRecord().draws.size(), 1u);
    EXPECT_EQ(d3d11kit::GetStateRecord().draws[0].shaders[1], "InternalBlit-PS");
}

TEST_F(D3D11ScreenBlits, TheBlitKeepsTheDeviceMatricesAndViewport)
{
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionD3D11(Mode(64, 32, 32, 16), counts));
    const int32_t whole[4] = {0, 0, 64, 32};
    std::copy(whole, whole + 4, g_ScreenRect);
    // The projection and viewport set here are unlike what the blit needs for itself, such as the
    // viewport 0 0 64 32, so a value the blit left behind would show. The mask from SetUp still
    // stands, so it is the copy pass that draws.
    Matrix4x4f projection;
    projection.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 50.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewport(Rectf(1.0f, 2.0f, 10.0f, 12.0f));
    m_Device->PresentFrame();
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(m_Device->GetProjectionMatrix().m_Data[i], projection.m_Data[i]) << i;
    const Rectf viewport = m_Device->GetViewport();
    EXPECT_EQ(viewport.x, 1.0f);
    EXPECT_EQ(viewport.y, 2.0f);
    EXPECT_EQ(viewport.width, 10.0f);
    EXPECT_EQ(viewport.height, 12.0f);
}
} // namespace
