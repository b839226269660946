/*
 * Checks secondary displays on the Direct3D 9 device: activating one, drawing to it, presenting it
 * and losing it in a reset. The fixture describes three displays and then creates the device;
 * window calls and API calls are recorded in two separate lists, each compared with the expected
 * text. A display has to be activated, which makes its window and swap chain, before it can become
 * the active target.
 */
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Displays.h"

namespace
{
// Display 0 is the primary one; 1 has a monitor at (1920, 0); 2 has none.
class D3D9Displays : public D3D9KitFixture
{
protected:
    void SetUp() override
    {
        D3D9KitFixture::SetUp();
        D3D9DisplayInfo primary;
        primary.primary = primary.available = primary.active = true;
        primary.width = 800;
        primary.height = 600;
        D3D9DisplayInfo second;
        second.available = true;
        second.x = 1920;
        second.width = 1280;
        second.height = 720;
        // Copied from the second display, so that the missing monitor is the one difference
        // between them.
        D3D9DisplayInfo dark = second;
        dark.available = false;
        // The list has to be filled before the device is created below.
        s_Displays = {primary, second, dark};
        d3d9kit::DeviceProfile profile = d3d9kit::MakeStandardProfile();
        profile.strictReset = true;
        // The second display is adapter 1.
        profile.adapters.push_back(profile.adapters[0]);
        Use(profile);
        ASSERT_NE(Create(), nullptr) << printed;
        d3d9kit::ClearCalls();
    }
    void Frame()
    {
        m_Device->BeginFrame();
        m_Device->EndFrame();
        m_Device->PresentFrame();
    }
};

// A refused display leaves no trace, neither a window nor an API call. A successful activation
// uses the display's own position and size, here 1280 by 720 at (1920, 0), and 75 is the API's
// D24S8 depth format. A second activation of the same display is refused as well.
TEST_F(D3D9Displays, ActivationMakesAWindowSwapChainAndDepthOnceAndOnlyForUsableDisplays)
{
    EXPECT_FALSE(m_Device->ActivateDisplay(0)) << "the primary display";
    EXPECT_FALSE(m_Device->ActivateDisplay(2)) << "no monitor";
    EXPECT_FALSE(m_Device->ActivateDisplay(7)) << "no such display";
    EXPECT_TRUE(s_WindowCalls.empty());
    EXPECT_TRUE(d3d9kit::GetCalls().empty());

    ASSERT_TRUE(m_Device->ActivateDisplay(1));
    EXPECT_EQ(s_WindowCalls, (std::vector<std::string>{"create 1 1920 0 1280 720", "show 257"}));
    EXPECT_EQ(d3d9kit::GetCalls(), (std::vector<std::string>{"CreateAdditionalSwapChain 1280 720 1 80000000",
                                                             "CreateDepthStencilSurface 1280 720 75 0"}));
    EXPECT_TRUE(m_Device->GetDisplayManager().HasSwapChain(1));
    EXPECT_FALSE(m_Device->ActivateDisplay(1)) << "already active";

    // Destroying the device destroys the window.
    s_WindowCalls.clear();
    DestroyDevice();
    EXPECT_EQ(s_WindowCalls, std::vector<std::string>{"destroy 257"});
    EXPECT_EQ(d3d9kit::GetLiveSurfaceCount(), 0);
}

// The window is made first and destroyed again when the swap chain fails. No "show" appears, so a
// window is shown after its swap chain exists.
TEST_F(D3D9Displays, AFailedSwapChainDestroysTheWindow)
{
    d3d9kit::GetDeviceProfile().failSwapChainCreation = true;
    EXPECT_FALSE(m_Device->ActivateDisplay(1));
    EXPECT_EQ(s_WindowCalls, (std::vector<std::string>{"create 1 1920 0 1280 720", "destroy 257"}));
    EXPECT_FALSE(m_Device->SetActiveDisplay(1)) << "no window";
}

// The display's back buffer is bound in the API, while the engine is still given the main back
// buffer's surface.
TEST_F(D3D9Displays, ADisplayTargetIsPresentedBeforeTheMainBackBuffer)
{
    ASSERT_TRUE(m_Device->ActivateDisplay(1));
    d3d9kit::ClearCalls();
    ASSERT_TRUE(m_Device->SetActiveDisplay(1));
    EXPECT_EQ(CallsStartingWith("SetRenderTarget"), std::vector<std::string>{"SetRenderTarget 0 sc2.bb"});
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface())
        << "the engine sees the placeholder";
    d3d9kit::ClearCalls();
    Frame();
    // The order matters: the scene ends, the display's chain is presented, and then the main back
    // buffer and its depth surface ds1 are bound again for the main present. Each present is
    // followed by an event query, type 8.
    EXPECT_EQ(d3d9kit::GetCalls(),
              (std::vector<std::string>{"BeginScene", "EndScene", "Present sc2 0", "CreateQuery 8",
                                        "SetRenderTarget 0 backbuffer", "SetDepthStencilSurface ds1", "Present 0",
                                        "CreateQuery 8"}));
}

TEST_F(D3D9Displays, AResetReleasesTheDisplaysSwapChainsAndLaterFramesSkipThem)
{
    ASSERT_TRUE(m_Device->ActivateDisplay(1));
    ASSERT_TRUE(m_Device->SetActiveDisplay(1));
    // The display is presented first, so the one scripted failure hits its swap chain and not the
    // main one.
    d3d9kit::ScriptPresent({d3d9::kErrDeviceLost});
    Frame();
    ASSERT_FALSE(m_Device->IsValidState()) << "the display's present lost the device";
    d3d9kit::ScriptCooperativeLevel({d3d9::kErrDeviceNotReset});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_Device->HandleInvalidState()) << "the strict reset found nothing alive";
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m_Device->GetDisplayManager().HasSwapChain(1));
    EXPECT_EQ(m_Device->GetDisplayManager().GetWindow(1), reinterpret_cast<void*>(257)) << "the window stays";
    d3d9kit::ClearCalls();
    Frame();
    // The swap chain is not made again by the reset, so the frame presents the main back buffer
    // alone.
    EXPECT_EQ(CallsStartingWith("Present"), std::vector<std::string>{"Present 0"});
}
} // namespace
