// The Direct3D 12 device's swap chains on its kit (headless here: the
// windows are the tests' own handles, which no window system shows): the
// resolution switch making the main swap chain, presenting with the flag
// rule, resizing, full screen, the extra displays, and a triangle drawn
// into the back buffer, presented and read back against its edges.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DeviceState.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DisplayManager.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SwapChain.h"
#include "tests/Runtime/GfxDevice/d3d/D3D12KitFixture.h"
#include "tools/dxbc-writer/DxbcWriter.h"

using namespace d3d12backend;

namespace
{
// Serves only as an identity: no test reads through it, and the kit reports its swap chain as
// headless.
void* const kWindow = reinterpret_cast<void*>(0x5150);

// Gives the back buffer and the window the same size, so none of these tests involves scaling. An
// exclusive switch is a request for full screen, which the device may turn down.
SwitchResolutionArgs Mode(int32_t width, int32_t height, int32_t vSync, bool exclusive = false)
{
    SwitchResolutionArgs args;
    args.window = kWindow;
    args.backBufferWidth = width;
    args.backBufferHeight = height;
    args.width = width;
    args.height = height;
    args.refreshRate = 60;
    args.exclusive = exclusive;
    args.vSyncCount = vSync;
    return args;
}

// The rule in three parts: a non-zero interval gives 0, interval 0 in a window with tearing gives
// 0x200 (allow tearing), and interval 0 otherwise gives 4 (restart). The row with interval 1 and
// tearing matters because DXGI refuses the tearing flag together with a sync interval.
TEST(D3D12PresentFlags, AnIntervalPresentsPlainlyAndNoneTearsOnlyInAWindow)
{
    const struct
    {
        int32_t interval;
        bool tearing;
        bool fullscreen;
        uint32_t flags;
    } cases[] = {
        {0, true, false, 0x200}, {0, true, true, 4}, {0, false, false, 4}, {0, false, true, 4},
        {1, true, false, 0},     {2, false, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwapChainPresentFlags(c.interval, c.tearing, c.fullscreen), c.flags)
            << c.interval << " " << c.tearing << " " << c.fullscreen;
}

// The shell's side of the extra displays: a table and the windows asked for.
struct DisplayShell
{
    std::vector<D3DDisplayRecord> displays;
    std::vector<D3DWindowRequest> requests;
    std::vector<void*> shown;
    std::vector<void*> destroyed;
    // Counts up from a non-null start, so each window asked for gets its own handle: 0x7000, then
    // 0x7001.
    uintptr_t nextWindow = 0x7000;
};
// Global because the hooks below are plain functions with no context argument. The display
// fixture's SetUp replaces it, so nothing recorded carries over between tests.
DisplayShell g_DisplayShell;

// Answers false for an index outside the table and leaves the output record untouched. On success
// it copies the record, so a caller sees changes made by ShellStore only when it asks again.
bool ShellDisplay(int32_t index, D3DDisplayRecord* out)
{
    if (index < 0 || index >= static_cast<int32_t>(g_DisplayShell.displays.size()))
        return false;
    *out = g_DisplayShell.displays[static_cast<size_t>(index)];
    return true;
}
void* ShellWindow(const D3DWindowRequest& request)
{
    g_DisplayShell.requests.push_back(request);
    return reinterpret_cast<void*>(g_DisplayShell.nextWindow++);
}
// Keeps only whether there is a window, not the handle. This closes the loop with ShellDisplay:
// after an activation the record reads as active, which is how a second activation comes to be
// refused, and a null window makes it inactive again.
void ShellStore(int32_t index, void* window)
{
    if (index >= 0 && index < static_cast<int32_t>(g_DisplayShell.displays.size()))
        g_DisplayShell.displays[static_cast<size_t>(index)].active = window != nullptr;
}
void ShellShow(void* window)
{
    g_DisplayShell.shown.push_back(window);
}
// Just records the handle, since no real window stands behind it.
void ShellDestroy(void* window)
{
    g_DisplayShell.destroyed.push_back(window);
}

class D3D12SwapChainTest : public D3D12KitFixture
{
protected:
    // Sets up the kit, creates the device and empties the screen-call record, so a test starts
    // with nothing noted from the creation. No swap chain is asked for here; the tests do that
    // with the resolution switch.
    void Make(const d3d12kit::DeviceProfile& profile = {}, const std::vector<std::string>& options = {})
    {
        Use(profile, options);
        m_Core = Create();
        ASSERT_NE(m_Core, nullptr);
        ClearBackEndScreenCalls();
    }
    void TearDown() override
    {
        // The pointer is borrowed from the fixture, so it is dropped before the base class tears
        // down. The screen calls are cleared last, to catch those made during the tear-down too.
        m_Core = nullptr;
        D3D12KitFixture::TearDown();
        ClearBackEndScreenCalls();
    }
    // Dereferences without a check, so it is for use after the resolution switch that makes the
    // chain. It asks the device anew each time and holds nothing across a switch.
    D3D12SwapChain& Main() { return *m_Core->GetMainSwapChain(); }
    // The log once the submission thread ran everything handed to it.
    std::vector<std::string> Log()
    {
        m_Core->GetSubmissionQueue().WaitForIdle();
        return d3d12kit::GetCallLog();
    }
    // Keeps the lines that begin with the prefix, in log order. Searching backwards from position
    // 0 tests only the start of the line, so a name further along does not match.
    static std::vector<std::string> Starting(const std::vector<std::string>& log, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    // An unchecked cast, valid because the handles passed in all come from this Direct3D 12
    // device.
    static const D3D12RenderSurface& Surface(RenderSurfaceHandle surface)
    {
        return *static_cast<const D3D12RenderSurface*>(surface);
    }

    GfxDeviceD3D12* m_Core = nullptr;
};

TEST_F(D3D12SwapChainTest, TheSwitchMakesThreeBuffersInTheStateMapAndTheirSurfaces)
{
    Make();
    int32_t counts[3] = {};
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(320, 240, 1), counts));
    // Only the sum is fixed, not how it is split over the three. The counts are optional, as the
    // other tests pass null.
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 12);
    // 2 is DXGI's flag for allowing mode switches and 0x800 the one for allowing tearing, so the
    // log shows "2" or, with tearing, "2050". It is worked out here because the answer depends on
    // the machine.
    const std::string flags = std::to_string(2u | (IsTearingSupported() ? 0x800u : 0u));
    EXPECT_EQ(Starting(Log(), "CreateSwapChain"),
              std::vector<std::string>{"CreateSwapChain 320 240 3 " + flags + " headless"});
    // 1 and 2 together: DXGI leaves the window's changes alone and does not handle Alt+Enter
    // itself.
    EXPECT_EQ(dxgi::GetWindowAssociationFlags(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_NE(Main().GetBackBuffer(i), nullptr);
        // 0 is both the common and the present state in Direct3D 12. A buffer missing from the map
        // would read as -1, so this also shows that each one is registered.
        EXPECT_EQ(m_Core->GetSubmissionQueue().GetResourceState(Main().GetBackBuffer(i)), 0);
    }
    ASSERT_NE(Main().GetDepthBuffer(0), nullptr);
    EXPECT_EQ(Main().GetDepthBuffer(0)->GetDesc().format, 20u);
    EXPECT_EQ(m_Core->GetSubmissionQueue().GetResourceState(Main().GetDepthBuffer(0)), 0);
    // Format 29 is the sRGB view and 28 the plain one of the same 8-bit RGBA buffer. Flip-model
    // swap chains take only the plain format for the buffers themselves, so sRGB can exist only in
    // the view.
    const D3D12RenderSurface& color = Surface(Main().GetColorSurface(0));
    EXPECT_EQ(color.resource, Main().GetBackBuffer(Main().GetCurrentIndex()));
    EXPECT_EQ(color.format, 29u);
    EXPECT_EQ(color.linearFormat, 28u);
    EXPECT_EQ(color.srgbWrite, 0);
    EXPECT_EQ(color.backBuffer, 1);
    EXPECT_EQ(color.width, 320);
    EXPECT_EQ(Surface(Main().GetDepthSurface(0)).format, 20u);
    // The device's own back buffer surfaces have to lead to the main chain's resources, since
    // drawing goes through them.
    EXPECT_EQ(Surface(m_Core->GetBackBufferColorSurface()).resource, color.resource);
    EXPECT_EQ(Surface(m_Core->GetBackBufferDepthSurface()).resource, Main().GetDepthBuffer(0));
    EXPECT_EQ(m_Core->GetSwapChainBufferCount(), 3);
}

TEST_F(D3D12SwapChainTest, FramesPresentWithTheFlagRuleAndAdvanceTheBackBuffer)
{
    Make();
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(64, 48, 0), nullptr));
    const std::string flags = std::to_string(SwapChainPresentFlags(0, IsTearingSupported(), false));
    d3d12kit::ClearCallLog();
    for (uint32_t frame = 0; frame < 4; ++frame)
    {
        // Read before the present, which moves the chain on to its next buffer.
        const uint32_t index = Main().GetCurrentIndex();
        EXPECT_EQ(index, frame % 3);
        m_Core->PresentFrame();
        // The surface stays the place to ask while the resource behind it changes. At frame 2 the
        // index is 2, so after the present it has to hold buffer (2 + 1) % 3 = 0. Left behind, it
        // would send the next frame's drawing into the buffer just presented.
        EXPECT_EQ(Surface(Main().GetColorSurface(0)).resource, Main().GetBackBuffer((index + 1) % 3));
        EXPECT_EQ(Surface(m_Core->GetBackBufferColorSurface()).resource, Main().GetBackBuffer((index + 1) % 3));
    }
    EXPECT_EQ(Starting(Log(), "Present1"), std::vector<std::string>(4, "Present1 0 " + flags + " 64x48"));
    // The frame index goes round with the three buffers: after four frames it is 1, not 4.
    EXPECT_EQ(m_Core->GetFrameIndex(), 4u % 3u);

    // Sync interval 1 presents with no flags.
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(64, 48, 1), nullptr));
    d3d12kit::ClearCallLog();
    m_Core->PresentFrame();
    EXPECT_EQ(Starting(Log(), "Present1"), std::vector<std::string>{"Present1 1 0 64x48"});
}

TEST_F(D3D12SwapChainTest, AFailedPresentIsPrintedAndTheFrameGoesOn)
{
    d3d12kit::DeviceProfile profile;
    // DXGI's device-removed error. The results are signed, hence the cast, while the message shows
    // the same bits as unsigned hex.
    profile.failures["Present1"] = static_cast<int32_t>(0x887A0005u);
    Make(profile);
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(32, 32, 1), nullptr));
    testing::internal::CaptureStdout();
    m_Core->PresentFrame();
    m_Core->PresentFrame();
    // Presents run on the submission thread, so their messages may come after PresentFrame
    // returns. Without the wait the captured text could be cut short.
    m_Core->GetSubmissionQueue().WaitForIdle();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "d3d12: swapchain present failed (887a0005).\nd3d12: swapchain present failed (887a0005).\n");
    // Both indices reach 2 although neither present succeeded. If they stood still after a
    // failure, the frame and the buffer it draws into would fall out of step.
    EXPECT_EQ(m_Core->GetFrameIndex(), 2u);
    EXPECT_EQ(Main().GetCurrentIndex(), 2u);
}

TEST_F(D3D12SwapChainTest, AResizeToTheSameSizeTouchesNoBufferAndAnotherSizeMakesNewOnes)
{
    Make();
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(64, 64, 1), nullptr));
    d3d12::Resource* first = Main().GetBackBuffer(0);
    d3d12kit::ClearCallLog();
    ResizeMainSwapChainD3D12(64, 64);
    // Two checks for the same promise: no resize call reached the chain, and the first buffer is
    // still the same object.
    EXPECT_TRUE(Starting(Log(), "ResizeBuffers").empty());
    EXPECT_EQ(Main().GetBackBuffer(0), first);

    // Through the screen code's entry (the device factories install it).
    InstallD3DGfxDeviceFactories();
    ResizeSwapChainD3D12(96, 80);
    UninstallD3DGfxDeviceFactories();
    // Logged as buffer count, width, height and format: still three buffers in the plain format
    // 28.
    EXPECT_EQ(Starting(Log(), "ResizeBuffers"), std::vector<std::string>{"ResizeBuffers 3 96 80 28"});
    EXPECT_EQ(Surface(Main().GetColorSurface(0)).width, 96);
    EXPECT_EQ(Surface(Main().GetDepthSurface(0)).height, 80);
    // ResizeBuffers does not touch the depth buffer, so it has to be remade by the back end at the
    // new size. A smaller one could not be bound with the new colour buffers.
    EXPECT_EQ(Main().GetDepthBuffer(0)->GetDesc().width, 96u);
    // The resized chain's buffers must have entries in the state map of their own, or later
    // barriers would start from an unknown state.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_Core->GetSubmissionQueue().GetResourceState(Main().GetBackBuffer(i)), 0);
}

TEST_F(D3D12SwapChainTest, FullScreenGoesThroughTheSwapChainExceptOnTheSoftwareAdapter)
{
    const struct
    {
        std::vector<std::string> options;
        bool fullscreen;
    } cases[] = {{{}, true}, {{"-force-driver-type-warp"}, false}};
    for (const auto& c : cases)
    {
        Make({}, c.options);
        // Both cases ask for exclusive mode; only the warp adapter stays in its window, and the
        // switch still succeeds there.
        ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(64, 64, 0, true), nullptr));
        EXPECT_EQ(Main().IsFullscreen(), c.fullscreen);
        EXPECT_EQ(Starting(Log(), "SetFullscreenState 1").size(), c.fullscreen ? 1u : 0u);
        // A reset: the target is resized around the full-screen state.
        d3d12kit::ClearCallLog();
        ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(80, 64, 0, true), nullptr));
        const std::vector<std::string> log = Log();
        EXPECT_EQ(Starting(log, "ResizeTarget").size(), c.fullscreen ? 2u : 0u);
        EXPECT_EQ(Starting(log, "ResizeBuffers"), std::vector<std::string>{"ResizeBuffers 3 80 64 28"});
        // In full screen an interval of 0 restarts rather than tears.
        d3d12kit::ClearCallLog();
        m_Core->PresentFrame();
        // The windowed case goes back to the general rule, because its answer depends on whether
        // the machine supports tearing.
        const uint32_t flags = c.fullscreen ? 4u : SwapChainPresentFlags(0, IsTearingSupported(), false);
        EXPECT_EQ(Starting(Log(), "Present1"), std::vector<std::string>{"Present1 0 " + std::to_string(flags) + " 80x64"});
        // The device goes first, then the start-up's objects it was built on, then the modules
        // behind them. The next case can then start over with other options in the same test.
        DestroyDevice();
        d3d12backend::ShutdownD3D12();
        d3d12kit::UnregisterD3D12KitModules();
    }
}

// Where presenting need not wait for the vertical blank, the swap chain is
// made for tearing and a windowed one tears at interval 0; full screen it
// restarts.
TEST_F(D3D12SwapChainTest, WithTearingAWindowTearsAndFullScreenRestarts)
{
    dxgi::FactoryProfile factory;
    factory.adapters = {dxgi::AdapterProfile()};
    factory.allowTearing = 1;
    // Set before Make, since tearing support is found out during start-up.
    dxgi::SetFactoryProfile(&factory);
    Make();
    ASSERT_TRUE(IsTearingSupported());
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(48, 32, 0), nullptr));
    m_Core->PresentFrame();
    // The same size with only the mode changed. The log is not cleared in between, so the single
    // CreateSwapChain line below proves that the chain is reused; 2050 is 2 | 0x800, and 512 is
    // the tearing flag 0x200.
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(48, 32, 0, true), nullptr));
    m_Core->PresentFrame();
    const std::vector<std::string> log = Log();
    EXPECT_EQ(Starting(log, "CreateSwapChain"), std::vector<std::string>{"CreateSwapChain 48 32 3 2050 headless"});
    EXPECT_EQ(Starting(log, "Present1"), (std::vector<std::string>{"Present1 0 512 48x32", "Present1 0 4 48x32"}));
}

class D3D12DisplayTest : public D3D12SwapChainTest
{
protected:
    // Puts two displays into the shell: the main one at index 0, already active, and an attached
    // but inactive 40x30 one to its right at x 1920. The hooks have to be in place before Make
    // creates the device in each test.
    void SetUp() override
    {
        D3D12SwapChainTest::SetUp();
        g_DisplayShell = DisplayShell();
        D3DDisplayRecord main;
        main.attached = main.active = main.reserved = true;
        D3DDisplayRecord second;
        second.attached = true;
        second.width = 40;
        second.height = 30;
        second.left = 1920;
        second.refreshRate = 60;
        g_DisplayShell.displays = {main, second};
        // Starts from the current modules and replaces just the five display hooks, so the others
        // keep working.
        D3DSystemModules modules = GetD3DSystemModules();
        modules.getDisplay = &ShellDisplay;
        modules.createWindow = &ShellWindow;
        modules.setDisplayWindow = &ShellStore;
        modules.showWindow = &ShellShow;
        modules.destroyWindow = &ShellDestroy;
        SetD3DSystemModules(&modules);
    }
    D3D12DisplayManager& Displays() { return *m_Core->GetD3D12DisplayManager(); }
};

TEST_F(D3D12DisplayTest, AnExtraDisplayPresentsOnceAFrameBeforeTheMainWindow)
{
    Make();
    EXPECT_EQ(GetDisplayManager(), m_Core->GetD3D12DisplayManager());
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(64, 48, 1), nullptr));
    // Display 0 is the main window, which has its own resize path, and display 2 lies past the two
    // records. Both are refused.
    EXPECT_FALSE(Displays().ResizeDisplay(0, 10, 10));
    EXPECT_FALSE(Displays().SetDisplayTarget(2));
    ASSERT_TRUE(m_Core->ActivateDisplay(1));
    ASSERT_EQ(g_DisplayShell.requests.size(), 1u);
    EXPECT_STREQ(g_DisplayShell.requests[0].className, "OrvexWndClass");
    EXPECT_STREQ(g_DisplayShell.requests[0].title, "Orvex Secondary Display");
    // A visible popup window, 0x80000000 | 0x10000000, so it has no frame. Its x comes from the
    // record's left edge, which puts it on the second display.
    EXPECT_EQ(g_DisplayShell.requests[0].style, 0x90000000u);
    EXPECT_EQ(g_DisplayShell.requests[0].x, 1920);
    EXPECT_EQ(g_DisplayShell.shown.size(), 1u);
    // Active now: a second activation is refused.
    EXPECT_FALSE(m_Core->ActivateDisplay(1));
    int32_t width = 0, height = 0;
    ASSERT_TRUE(Displays().GetDisplaySize(1, width, height));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    // Valid only until the display is deactivated below, where the record's chain becomes null.
    D3D12SwapChain& extra = *Displays().GetRecord(1).swapChain;
    EXPECT_FALSE(extra.IsMain());

    d3d12kit::ClearCallLog();
    m_Core->PresentFrame();
    m_Core->PresentFrame();
    // Each frame gives the extra display's present first and the main window's second. Both use
    // interval 1 and therefore no flags.
    EXPECT_EQ(Starting(Log(), "Present1"), (std::vector<std::string>{"Present1 1 0 40x30", "Present1 1 0 64x48",
                                                                     "Present1 1 0 40x30", "Present1 1 0 64x48"}));
    EXPECT_EQ(extra.GetCurrentIndex(), 2u);
    EXPECT_EQ(Main().GetCurrentIndex(), 2u);

    // The display as the target, then resized, then switched off.
    ASSERT_TRUE(m_Core->SetActiveDisplay(1));
    // The role of device back buffer moves from one chain to the other, so code that draws to the
    // back buffer reaches the extra display without knowing of it.
    EXPECT_TRUE(extra.IsDeviceBackBuffer());
    EXPECT_FALSE(Main().IsDeviceBackBuffer());
    EXPECT_EQ(m_Core->GetActiveRenderColorSurface(0), extra.GetColorSurface(0));
    // Already 40x30, and still answered with true: an unchanged size is a success, not a refusal.
    // The log is cleared afterwards, so the single resize expected below belongs to the 50x20
    // call.
    EXPECT_TRUE(Displays().ResizeDisplay(1, 40, 30));
    d3d12kit::ClearCallLog();
    EXPECT_TRUE(Displays().ResizeDisplay(1, 50, 20));
    EXPECT_EQ(Starting(Log(), "ResizeBuffers"), std::vector<std::string>{"ResizeBuffers 3 50 20 28"});
    // Switched off while it is still the target. The main chain has to take the role back, or the
    // device would go on drawing into a chain that is gone.
    EXPECT_TRUE(Displays().DeactivateDisplay(1));
    EXPECT_EQ(g_DisplayShell.destroyed.size(), 1u);
    EXPECT_EQ(Displays().GetRecord(1).swapChain, nullptr);
    EXPECT_TRUE(Main().IsDeviceBackBuffer());
    d3d12kit::ClearCallLog();
    m_Core->PresentFrame();
    EXPECT_EQ(Starting(Log(), "Present1"), std::vector<std::string>{"Present1 1 0 64x48"});
}

// Where a pixel centre lies against the triangle: 1 inside, 0 outside, -1
// within a pixel of an edge (not compared).
int BackBufferCoverage(const float (&v)[3][2], float px, float py)
{
    int inside = 0, outside = 0;
    for (int e = 0; e < 3; ++e)
    {
        const float* a = v[e];
        const float* b = v[(e + 1) % 3];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        // The cross product over the edge length gives the distance in pixels. For an edge from
        // (0, 0) to (10, 0) and the point (5, 3) it is (5 * 0 - 3 * 10) / 10 = -3, so 3 pixels
        // away on the negative side.
        const float distance = ((px - a[0]) * ey - (py - a[1]) * ex) / std::sqrt(ex * ex + ey * ey);
        if (std::fabs(distance) < 1.0f)
            return -1;
        (distance > 0 ? inside : outside) += 1;
    }
    // Inside means the same side of all three edges. Which side that is depends on the winding, so
    // either sign is accepted; mixed signs lie outside.
    return inside == 3 || outside == 3 ? 1 : 0;
}

TEST_F(D3D12SwapChainTest, ATriangleDrawnIntoTheBackBufferIsWhatThePresentedBufferHolds)
{
    constexpr int kWidth = 80;
    constexpr int kHeight = 60;
    // These numbers name the constant buffers. The same value in a program's layout and in
    // RegisterConstantBuffer is what ties the data to the shader.
    constexpr int32_t kPositions = 9101;
    constexpr int32_t kColor = 9102;
    Make();
    // Drawn into once at another size, then resized: the frame after the
    // resize draws into the new buffers.
    ASSERT_TRUE(SwitchResolutionOnD3D12(Mode(40, 30, 1), nullptr));
    const float first[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    RenderSurfaceHandle before = m_Core->GetBackBufferColorSurface();
    m_Core->SetRenderTargets(1, &before, m_Core->GetBackBufferDepthSurface(), 0, -1, 0);
    m_Core->SetViewport(Rectf(0, 0, 40, 30));
    m_Core->Clear(1 | 2, first, 1.0f, 0);
    m_Core->PresentFrame();
    ResizeMainSwapChainD3D12(kWidth, kHeight);
    const uint8_t counts[5] = {0, 1, 0, 0, 0};
    const std::vector<uint8_t> vertexBlob =
        dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteVertexIdTriangleProgram(), counts);
    const std::vector<uint8_t> pixelBlob =
        dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
    GpuProgram* vertex = m_Core->CreateGpuProgram(16, vertexBlob.data(), vertexBlob.size(), nullptr);
    GpuProgram* pixel = m_Core->CreateGpuProgram(18, pixelBlob.data(), pixelBlob.size(), nullptr);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    GpuProgramParamLayout vertexLayout, pixelLayout;
    ConstantBufferParameter buffer;
    buffer.bindIndex = 0;
    buffer.name = kPositions;
    // Three positions of four floats are 48 bytes; the colour's one set of four is 16. The record
    // is reused for the pixel program, so both stages bind at index 0, each in its own layout.
    buffer.size = 48;
    vertexLayout.constantBuffers.push_back(buffer);
    buffer.name = kColor;
    buffer.size = 16;
    pixelLayout.constantBuffers.push_back(buffer);
    const float positions[12] = {-0.7f, -0.8f, 0, 1, 0.85f, -0.4f, 0, 1, 0.1f, 0.9f, 0, 1};
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    m_Core->RegisterConstantBuffer(kPositions, 48, positions);
    m_Core->RegisterConstantBuffer(kColor, 16, color);
    // The two arrays run in parallel: a program and its layout share the same index, and the
    // unused stages are null in both.
    GpuProgram* programs[6] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    const GpuProgramParamLayout* layouts[6] = {nullptr, &vertexLayout, &pixelLayout, nullptr, nullptr, nullptr};
    m_Core->SetShadersMainThread(programs, layouts);
    // Fetched again after the resize, rather than reusing the handle from the first frame.
    RenderSurfaceHandle back = m_Core->GetBackBufferColorSurface();
    m_Core->SetRenderTargets(1, &back, m_Core->GetBackBufferDepthSurface(), 0, -1, 0);
    m_Core->SetViewport(Rectf(0, 0, kWidth, kHeight));
    const float background[4] = {0.0f, 0.2f, 0.4f, 1.0f};
    m_Core->Clear(1 | 2, background, 1.0f, 0);
    // No vertex buffer is bound: the vertex program picks its corner from the constant buffer by
    // vertex id.
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // Has to be read before the present. Afterwards the current index names the next buffer, which
    // does not hold this picture.
    const uint32_t presented = Main().GetCurrentIndex();
    m_Core->PresentFrame();

    // The presented buffer, copied out as a game's screenshot would.
    d3d12::ResourceDesc desc = {};
    desc.dimension = d3d12::kDimensionBuffer;
    // A row of 80 pixels takes 320 bytes, but Direct3D 12 wants the row pitch of a texture copy to
    // be a multiple of 256, which makes it 512. Sixty rows need 30720 bytes.
    desc.width = 512 * kHeight;
    desc.height = 1;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.sampleDesc = {1, 0};
    desc.layout = d3d12::kLayoutRowMajor;
    // A readback heap's resources must be created in the copy-destination state and stay there, so
    // only the back buffer needs a state change for the copy.
    const d3d12::HeapProperties heap = {d3d12::kHeapTypeReadback, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown,
                                        1, 1};
    void* made = nullptr;
    ASSERT_EQ(d3d12backend::GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, d3d12::kStateCopyDest, nullptr,
                                                        d3d12::kIidResource, &made),
              d3d12::kOk);
    d3d12::Resource* readback = static_cast<d3d12::Resource*>(made);
    D3D12CommandList* list = m_Core->GetCurrentCommandList();
    // Stated before the copy is recorded, because the presented buffer is not in the copy-source
    // state by itself.
    list->SetResourceState(Main().GetBackBuffer(presented), kD3D12StateCopySource);
    d3d12::TextureCopyLocation destination = {};
    destination.resource = readback;
    destination.type = d3d12::kCopyPlacedFootprint;
    destination.placedFootprint = {0, {28, kWidth, kHeight, 1, 512}};
    d3d12::TextureCopyLocation source = {};
    source.resource = Main().GetBackBuffer(presented);
    source.type = d3d12::kCopySubresourceIndex;
    list->Begin()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    // The copy is only recorded so far. It must have run on the device before the mapped memory
    // means anything.
    m_Core->FinishRendering();
    void* data = nullptr;
    const d3d12::Range range = {0, 512 * kHeight};
    ASSERT_EQ(readback->Map(0, &range, &data), d3d12::kOk);
    const uint8_t* pixels = static_cast<const uint8_t*>(data);

    float v[3][2];
    for (int i = 0; i < 3; ++i)
    {
        // From clip space to pixels, with y turned over because rows count downwards. The first
        // corner (-0.7, -0.8) becomes (0.15 * 80, 0.9 * 60) = (12, 54). With w at 1 there is no
        // division to do.
        v[i][0] = (positions[4 * i] + 1.0f) * 0.5f * kWidth;
        v[i][1] = (1.0f - positions[4 * i + 1]) * 0.5f * kHeight;
    }
    // The colours times 255: 0.5 gives 127.5, and 0.2 and 0.4 give 51 and 102. They are plain
    // values because sRGB writing is off; encoded as sRGB, 0.5 would be stored as about 188.
    const int inside[4] = {255, 128, 0, 255};
    const int outside[4] = {0, 51, 102, 255};
    int covered = 0, mismatched = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Half a pixel is added because the rasterizer samples at pixel centres.
            const int coverage = BackBufferCoverage(v, x + 0.5f, y + 0.5f);
            if (coverage < 0)
                continue;
            covered += coverage;
            const int* expected = coverage == 1 ? inside : outside;
            // Counts channels, not pixels. A difference of 1 is allowed, since 127.5 may be stored
            // as 127 or 128.
            for (int c = 0; c < 4; ++c)
                mismatched += std::abs(pixels[y * 512 + x * 4 + c] - expected[c]) > 1 ? 1 : 0;
        }
    readback->Unmap(0, nullptr);
    // The state map is keyed by the resource's address, so the entry goes before the release.
    // Otherwise a later resource at the same address could inherit its state.
    m_Core->GetSubmissionQueue().ForgetResourceState(readback);
    readback->Release();
    // The triangle covers about 1389 pixels, and some 170 of them fall in the band along the
    // edges. 800 leaves room for that and still rules out a pass in which hardly any pixel was
    // compared as covered.
    EXPECT_GT(covered, 800);
    EXPECT_EQ(mismatched, 0);
    // Unbinds the programs first, so the device does not keep pointers to destroyed ones.
    m_Core->SetShadersMainThread(nullptr, nullptr);
    m_Core->DestroyGpuProgram(vertex);
    m_Core->DestroyGpuProgram(pixel);
}
} // namespace
