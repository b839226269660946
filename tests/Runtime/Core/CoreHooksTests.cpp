#include <gtest/gtest.h>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Disk/DiskLayer.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceWiring.h"

namespace
{
// Before any library installs anything, every upward hook answers its safe
// default, so the core runs alone.
TEST(CoreHooksTest, EveryDefaultIsInPlaceBeforeInstallation)
{
    const GfxDevicePluginHooks& device = GetGfxDevicePluginHooks();
    EXPECT_EQ(device.getRenderer(), 4);
    EXPECT_EQ(device.getD3D9Object(), nullptr);
    EXPECT_EQ(device.getD3D9Device(), nullptr);
    EXPECT_EQ(device.getD3D12Device(), nullptr);
    EXPECT_EQ(device.getD3D12FrameFence(), nullptr);
    EXPECT_EQ(device.getD3D12NextFrameFenceValue(), 1u);
    EXPECT_EQ(device.executeD3D12CommandList(nullptr, 0, nullptr), 0u);
    const uint64_t values[3] = {1, 2, 3};
    device.setD3D12VideoMemoryControlValues(values);
    EXPECT_EQ(device.getD3D12CommandQueue(), nullptr);

    // The core suite does not link the file system: File reads the disk.
    EXPECT_EQ(GetDiskHooks(), nullptr);
    EXPECT_EQ(GetPlayerSettingsView(), nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    // The seams start on the system services.
    EXPECT_EQ(SetThreadSleepHook(nullptr), nullptr);
    EXPECT_EQ(SetThreadPriorityHook(nullptr), nullptr);
}

TEST(CoreHooksTest, TheDeviceLayerInstallsAndUninstallsItsHooks)
{
    InstallGfxDeviceWiring();
    SendGraphicsDeviceEvent(kGfxDeviceEventInitialize, static_cast<GfxDeviceRenderer>(17));
    EXPECT_EQ(GetGfxDevicePluginHooks().getRenderer(), 17);
    UninstallGfxDeviceWiring();
    EXPECT_EQ(GetGfxDevicePluginHooks().getRenderer(), 4);
    ResetRecordedGfxRenderer();
}
} // namespace
