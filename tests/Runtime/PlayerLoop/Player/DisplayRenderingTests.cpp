#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/PlayerLoop/Player/DisplayRendering.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Support/LogCapture.h"

namespace
{
std::vector<std::string> g_Events;

class PresentDevice : public gfxtest::TestGfxDevice
{
public:
    explicit PresentDevice(int32_t renderer) : TestGfxDevice(renderer) {}
    void PresentFrame() override { g_Events.push_back("present"); }
    bool IsValidState() override { return !lost; }
    bool HandleInvalidState() override { return false; }
    bool SetActiveDisplay(int32_t display) override
    {
        g_Events.push_back("display " + std::to_string(display));
        return true;
    }
    bool lost = false;
};

bool g_Visible = true;
int32_t TwoDisplays()
{
    return 2;
}
bool BothActive(int32_t)
{
    return true;
}
bool Visible()
{
    return g_Visible;
}
void Overlay(int32_t index)
{
    g_Events.push_back("overlay " + std::to_string(index));
}
void Gui(int32_t index)
{
    g_Events.push_back("gui " + std::to_string(index));
}
void Cursor()
{
    g_Events.push_back("cursor");
}

// Display 0 and display 1 each have a camera, whose culls are the displays'
// camera passes.
class DisplayRenderingTest : public cameraloop::CameraLoopFixture
{
protected:
    void SetUp() override
    {
        CameraLoopFixture::SetUp();
        for (int32_t display : {0, 1})
            MakeCamera().SetTargetDisplay(display);
        cameraloop::PreCullProbe::onPreCull = [](Camera& camera)
        { g_Events.push_back("cameras " + std::to_string(camera.GetSettings().targetDisplay)); };
        g_Events.clear();
        g_Visible = true;
        // The fixture's screen (its size and stereo flag) with two displays
        // and the window's visibility.
        ShellScreenHooks screen = GetShellScreenHooks();
        screen.getDisplayCount = &TwoDisplays;
        screen.isDisplayActive = &BothActive;
        screen.isMainWindowVisible = &Visible;
        SetShellScreenHooks(screen);
        DisplayRenderingHooks hooks;
        hooks.drawSoftwareCursor = &Cursor;
        SetDisplayRenderingHooks(hooks);
        m_Table = GetPlayerLoopHookTable();
        GetPlayerLoopHookTable().renderOverlaysHook = &Overlay;
        GetPlayerLoopHookTable().displayGUIHook = &Gui;
        SetPresentRequested(true);
        SetFramePendingPresent(false);
    }
    void TearDown() override
    {
        Use(nullptr);
        GetPlayerLoopHookTable() = m_Table;
        SetDisplayRenderingHooks(DisplayRenderingHooks());
        CameraLoopFixture::TearDown();
    }
    void Use(GfxDevice* device)
    {
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
    }
    int Presents() const { return static_cast<int>(std::count(g_Events.begin(), g_Events.end(), "present")); }

    PlayerLoopHookTable m_Table;
};

TEST_F(DisplayRenderingTest, DisplayOneRendersAfterDisplayZerosOverlaysAndGUI)
{
    PresentDevice device(kGfxRendererNull);
    Use(&device);
    RenderAllDisplays(false);
    EXPECT_EQ((std::vector<std::string>{"display 0", "cameras 0", "overlay 0", "gui 0", "cursor", "display 1",
                                        "cameras 1", "overlay 1", "gui 1"}),
              g_Events);
    EXPECT_TRUE(IsFramePendingPresent());
    EXPECT_TRUE(device.IsInsideFrame());

    g_Events.clear();
    cameraloop::Screen::stereo = true;
    RenderAllDisplays(true);
    EXPECT_EQ(4, std::count_if(g_Events.begin(), g_Events.end(),
                               [](const std::string& e) { return e.rfind("gui", 0) == 0; }));
    EXPECT_EQ(1, Presents());
    EXPECT_FALSE(IsFramePendingPresent());
}

TEST_F(DisplayRenderingTest, TimingZeroPresentsAtTheNextFrameStartTimingOneAtTheEnd)
{
    PresentDevice lazy(kGfxRendererNull);
    Use(&lazy);
    ASSERT_EQ(0, GetDevicePresentTiming());
    RenderAllDisplays(false);
    PresentAtFrameEnd(GetDevicePresentTiming());
    // The first frame presents at its end once (requested), the next ones at
    // order 19 of the frame after.
    EXPECT_EQ(1, Presents());
    RenderAllDisplays(false);
    PresentAtFrameEnd(GetDevicePresentTiming());
    EXPECT_EQ(1, Presents());
    PresentDeferredFrame();
    EXPECT_EQ(2, Presents());
    PresentDeferredFrame();
    EXPECT_EQ(2, Presents());

    g_Events.clear();
    PresentDevice eager(kGfxRendererD3D11);
    Use(&eager);
    ASSERT_EQ(1, GetDevicePresentTiming());
    RenderAllDisplays(false);
    PresentDeferredFrame();
    EXPECT_EQ(0, Presents());
    PresentAtFrameEnd(GetDevicePresentTiming());
    EXPECT_EQ(1, Presents());
}

TEST_F(DisplayRenderingTest, AHiddenWindowRendersButNeverPresents)
{
    PresentDevice device(kGfxRendererNull);
    Use(&device);
    g_Visible = false;
    for (int frame = 0; frame < 3; ++frame)
    {
        PresentDeferredFrame();
        RenderAllDisplays(false);
        PresentAtFrameEnd(GetDevicePresentTiming());
    }
    EXPECT_EQ(0, Presents());
    EXPECT_EQ(3, std::count(g_Events.begin(), g_Events.end(), "gui 0"));
}

TEST_F(DisplayRenderingTest, ALostDeviceSkipsTheFrameWithALogLine)
{
    PresentDevice device(kGfxRendererNull);
    device.lost = true;
    Use(&device);
    LogCapture capture;
    RenderAllDisplays(true);
    EXPECT_TRUE(g_Events.empty());
    ASSERT_EQ(1u, capture.Get().size());
    EXPECT_EQ(0u, capture.Get()[0].find("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
}
} // namespace
