/*
 * Runs secondary displays against a fake shell that supplies the display table and records each
 * window request. Activating a display asks the shell for a window and puts a swap chain on it;
 * the device can then render to that display, and presenting a frame covers every active one. The
 * shell owns the table's active flag, while the display manager keeps its own slots, so the tests
 * move both forward together. Resizing, deactivation, device destruction and a failed window are
 * checked from the same start.
 */
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11DisplayManager.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SwapChain.h"

namespace
{
// The shell's side: a display table and the windows the back end asks for.
struct FakeShell
{
    // The table the back end reads through GetDisplay; the position in it is the display index.
    std::vector<D3DDisplayRecord> displays;
    std::vector<D3DWindowRequest> requests;
    std::vector<std::string> titles;
    // The windows reported back for each display, in order. A null window means that the display
    // has given its window up.
    std::vector<std::pair<int32_t, void*>> stored;
    std::vector<void*> shown;
    std::vector<void*> destroyed;
    bool refuseWindows = false;
    // Windows are plain numbers counting up from 0x7000, so a test knows the handle of the first
    // one in advance.
    uintptr_t nextWindow = 0x7000;
};
// Global because the back end receives plain function pointers, which have no room for a context.
FakeShell g_Shell;

void* LoadKitModule(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitModuleExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}
bool GetDisplay(int32_t index, D3DDisplayRecord* out)
{
    // An index outside the table answers false and leaves the output alone.
    if (index < 0 || index >= static_cast<int32_t>(g_Shell.displays.size()))
        return false;
    *out = g_Shell.displays[static_cast<size_t>(index)];
    return true;
}
void* MakeWindow(const D3DWindowRequest& request)
{
    // The request is recorded before the refusal is looked at, so refused windows are counted as
    // well.
    g_Shell.requests.push_back(request);
    g_Shell.titles.push_back(std::string(request.className) + "|" + request.title);
    return g_Shell.refuseWindows ? nullptr : reinterpret_cast<void*>(g_Shell.nextWindow++);
}
void SetDisplayWindow(int32_t index, void* window)
{
    g_Shell.stored.push_back({index, window});
}
void ShowShellWindow(void* window)
{
    g_Shell.shown.push_back(window);
}
void DestroyShellWindow(void* window)
{
    g_Shell.destroyed.push_back(window);
}

// Builds a table row with fixed defaults: a rate of 75, which is looked for in the resize call,
// and neither active nor reserved.
D3DDisplayRecord Display(int32_t monitor, int32_t left, int32_t width, int32_t height, bool attached = true)
{
    return D3DDisplayRecord{
        .monitor = monitor, .width = width, .height = height, .left = left, .refreshRate = 75, .attached = attached};
}

// Two adapters with one and two outputs: monitors 0, 1 and 2. Display 0 is
// the main one; 1 stands on the second adapter's second output; 2 names a
// monitor no adapter has; 3 is not attached.
class D3D11Displays : public D3D11ShadingFixture
{
protected:
    void SetUp() override
    {
        D3D11ShadingFixture::SetUp();
        // Starts from an empty shell, so nothing recorded by an earlier test is counted.
        g_Shell = FakeShell();
        D3DDisplayRecord main = Display(0, 0, 64, 32);
        main.active = main.reserved = true;
        // Monitors are numbered across the adapters: the first has 0, the second 1 and 2. Display
        // 1 names monitor 2, and no adapter has monitor 5.
        g_Shell.displays = {main, Display(2, 64, 48, 24), Display(5, 128, 16, 16), Display(1, 0, 16, 16, false)};
        const D3DSystemModules modules = {&LoadKitModule,    &KitModuleExport, &GetDisplay,        &MakeWindow,
                                          &SetDisplayWindow, &ShowShellWindow, &DestroyShellWindow};
        // The functions must be in place before the device is created below.
        SetD3DSystemModules(&modules);

        // The base setup has already made a device. It is removed so that the next one is created
        // on the two adapters.
        DestroyDevice();
        CleanupD3D11Device();
        d3d11kit::DeviceProfile profile;
        profile.factory.adapters = {MakeAdapter(u"First", 0x10DE, 1), MakeAdapter(u"Second", 0x1002, 2)};
        profile.factory.adapters[1].outputCount = 2;
        Use(profile, {});
        ASSERT_NE(Create(), nullptr) << printed;
        SwitchResolutionArgs args;
        args.window = reinterpret_cast<void*>(0x5150);
        args.backBufferWidth = args.width = 64;
        args.backBufferHeight = args.height = 32;
        // A value other than 1 shows later that secondary displays take over the main window's
        // interval.
        args.vSyncCount = 2;
        int32_t counts[3] = {};
        ASSERT_TRUE(SwitchResolutionD3D11(args, counts));
        d3d11kit::ClearStateRecord();
    }
    void TearDown() override
    {
        // Destroying the device still calls into the shell for windows that are left, so the shell
        // is reset only afterwards.
        D3D11ShadingFixture::TearDown();
        g_Shell = FakeShell();
    }
    DisplayManagerD3D11& Manager() { return Device().GetDisplayManagerD3D11(); }
    // Activation as the shell does it: the table's flag follows the answer.
    bool Activate(int32_t index)
    {
        // The flag follows success only. After a failure the display stays inactive in the table
        // and can be tried again.
        const bool activated = m_Device->ActivateDisplay(index);
        if (activated)
            g_Shell.displays[static_cast<size_t>(index)].active = true;
        return activated;
    }
    // The cast is unchecked: the handle must be a colour surface of this back end and not null.
    const RenderColorSurfaceD3D11& Color(RenderSurfaceHandle surface)
    {
        return *static_cast<const RenderColorSurfaceD3D11*>(surface);
    }
};

// Follows one activation from the window request to the finished swap chain, then tries the
// displays that must be refused.
TEST_F(D3D11Displays, ActivationMakesAPopupWindowWithASwapChainOnTheDisplaysMonitor)
{
    EXPECT_EQ(GetDisplayManager(), &Manager()) << "the device registers its manager";
    ASSERT_TRUE(Activate(1));
    ASSERT_EQ(g_Shell.requests.size(), 1u);
    const D3DWindowRequest& request = g_Shell.requests[0];
    EXPECT_EQ(g_Shell.titles[0], "OrvexWndClass|Orvex Secondary Display");
    EXPECT_EQ(request.exStyle, 0u);
    EXPECT_EQ(request.style, 0x90000000u) << "pop-up and visible";
    // Position and size come from the table row, so the window covers display 1 exactly.
    EXPECT_EQ(request.x, 64);
    EXPECT_EQ(request.width, 48);
    EXPECT_EQ(request.height, 24);
    void* window = reinterpret_cast<void*>(0x7000);
    EXPECT_EQ(g_Shell.stored, (std::vector<std::pair<int32_t, void*>>{{1, window}}));
    EXPECT_EQ(g_Shell.shown, std::vector<void*>{window});
    const DisplayManagerD3D11::Slot& slot = Manager().GetSlot(1);
    EXPECT_EQ(slot.display, 1);
    EXPECT_EQ(slot.window, window);
    ASSERT_NE(slot.swapChain, nullptr);
    EXPECT_EQ(slot.swapChain->GetSyncInterval(), 2) << "the main window's sync interval";
    const dxgi::SwapChainRequest& chain = d3d11kit::GetStateRecord().swapChains.back();
    EXPECT_EQ(chain.window, window);
    EXPECT_EQ(chain.width, 48u);
    // The swap chain's target is set to the display's size and its rate of 75.
    EXPECT_EQ(CountCalls("ResizeTarget 48 24 75"), 1u);
    EXPECT_EQ(Color(slot.swapChain->GetBackBuffer(0)).backBuffer, 0) << "only the main window's are back buffers";

    // Active already, reserved (the main display), a monitor no adapter
    // has, not attached, outside the table or the slots: refused, and no
    // window is made for any of them.
    for (int32_t index : {1, 0, 2, 3, 4, -1, 8})
        EXPECT_FALSE(m_Device->ActivateDisplay(index)) << index;
    // The refusals come before any window is asked for, so the one request is still that of
    // display 1.
    EXPECT_EQ(g_Shell.requests.size(), 1u);
}

// Choosing a display redirects rendering and the device's back buffer to it until the frame is
// presented.
TEST_F(D3D11Displays, TargetsSurfacesAndPresentsGoThroughTheDisplaysSwapChain)
{
    ASSERT_TRUE(Activate(1));
    SwapChainD3D11& main = Device().GetMainSwapChain();
    SwapChainD3D11& second = *Manager().GetSlot(1).swapChain;
    const RenderColorSurfaceD3D11& secondBack = Color(second.GetBackBuffer(0));
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 64) << "the main window's until a target is chosen";
    EXPECT_TRUE(m_Device->SetActiveDisplay(1));
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), FindRenderTargetViewD3D11(secondBack, 8));
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 48) << "the device's back buffer is the display's";
    // Display 5 is not active, so the call fails and the chosen target stays.
    EXPECT_FALSE(m_Device->SetActiveDisplay(5));

    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    EXPECT_FALSE(Manager().GetDisplaySurfaces(5, color, depth));
    // A failed query leaves the outputs untouched.
    EXPECT_EQ(color, nullptr);
    ASSERT_TRUE(Manager().GetDisplaySurfaces(1, color, depth));
    ASSERT_NE(color, nullptr);
    EXPECT_NE(color, second.GetBackBuffer(0)) << "the manager's own record";
    // The record is separate but shares the texture, so drawing to it ends up in the display's
    // back buffer.
    EXPECT_EQ(Color(color).texture, secondBack.texture);
    EXPECT_EQ(depth->width, 48);

    // The frame: the display with its sync interval, then the main window;
    // rendering is on the main window's surfaces after.
    d3d11kit::ClearStateRecord();
    m_Device->PresentFrame();
    // One present for each of the two swap chains, both with the interval of 2 set at the start.
    EXPECT_EQ(CountCalls("Present 2 0"), 2u);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), FindRenderTargetViewD3D11(Color(main.GetBackBuffer(0)), 8));
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 64);
    // Display 0 is accepted as well and stands for the main window.
    EXPECT_TRUE(m_Device->SetActiveDisplay(0));
}

TEST_F(D3D11Displays, ResizingAndDeactivatingASecondaryDisplay)
{
    ASSERT_TRUE(Activate(1));
    EXPECT_FALSE(Manager().ResizeDisplay(0, 32, 32)) << "the main display is the screen's";
    EXPECT_FALSE(Manager().ResizeDisplay(4, 32, 32));
    d3d11kit::ClearStateRecord();
    // Asking for the present size succeeds without rebuilding the buffers, which would be needless
    // work.
    EXPECT_TRUE(Manager().ResizeDisplay(1, 48, 24));
    EXPECT_EQ(CountCalls("ResizeBuffers"), 0u) << "an unchanged size";
    EXPECT_TRUE(Manager().ResizeDisplay(1, 40, 20));
    EXPECT_EQ(CountCalls("ResizeBuffers 1 40 20 28"), 1u);
    EXPECT_EQ(Manager().GetSlot(1).width, 40);
    // The main window is still the target, so resizing another display does not affect the
    // device's back buffer.
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 64);

    // Rendering on the display when it goes returns to the main window.
    EXPECT_TRUE(m_Device->SetActiveDisplay(1));
    EXPECT_FALSE(Manager().DeactivateDisplay(2)) << "not active";
    d3d11kit::ClearStateRecord();
    // Deactivation leaves full screen, destroys the window, tells the shell that the display has
    // none and drops the swap chain. Rendering has to move to the main window as part of this,
    // since the old target goes away.
    EXPECT_TRUE(Manager().DeactivateDisplay(1));
    EXPECT_EQ(CountCalls("SetFullscreenState 0"), 1u);
    EXPECT_EQ(g_Shell.destroyed, std::vector<void*>{reinterpret_cast<void*>(0x7000)});
    EXPECT_EQ(g_Shell.stored.back(), (std::pair<int32_t, void*>{1, nullptr}));
    EXPECT_EQ(Manager().GetSlot(1).swapChain, nullptr);
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 64);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0),
              FindRenderTargetViewD3D11(Color(Device().GetMainSwapChain().GetBackBuffer(0)), 8));
    EXPECT_FALSE(m_Device->SetActiveDisplay(1));

    // Going with the device destroys the displays left.
    g_Shell.displays[1].active = false;
    // The fake shell never clears the active flag itself. Without the reset above, this activation
    // would be refused as already active.
    ASSERT_TRUE(Activate(1));
    DestroyDevice();
    // One window from the deactivation and one from the device's end.
    EXPECT_EQ(g_Shell.destroyed.size(), 2u);
    EXPECT_EQ(GetDisplayManager(), nullptr);
}

// The swap chain object is created before the window, so a refused window leaves a slot that is
// only partly filled.
TEST_F(D3D11Displays, AFailedWindowLeavesThePartRecordForTheNextTry)
{
    g_Shell.refuseWindows = true;
    EXPECT_FALSE(Activate(1));
    ASSERT_NE(Manager().GetSlot(1).swapChain, nullptr) << "kept for a later activation or the device's end";
    // A display of -1 marks the slot as unused even though it holds a swap chain object.
    EXPECT_EQ(Manager().GetSlot(1).display, -1);
    g_Shell.refuseWindows = false;
    // The retry gets through because the failed attempt never set the table's active flag.
    EXPECT_TRUE(Activate(1));
    EXPECT_EQ(Manager().GetSlot(1).display, 1);
    EXPECT_EQ(g_Shell.destroyed.size(), 0u) << "the refused window was never made";
}
} // namespace
