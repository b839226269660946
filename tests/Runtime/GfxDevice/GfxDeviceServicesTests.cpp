/*
 * Checks what native plugins get from the device layer: the interface table found through the
 * registry, and the renderer number answered by the plugin hooks. The registry, the recorded
 * renderer and the wiring outlive a test, so the fixture resets them around each one.
 */
#include "GfxDeviceTestSupport.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceWiring.h"

using namespace gfxtest;

namespace
{
class GfxDevicePluginTables : public GfxDeviceFixture
{
protected:
    void SetUp() override
    {
        GfxDeviceFixture::SetUp();
        // Emptied first, so that a table registered earlier in the process cannot satisfy a
        // lookup.
        CleanupPluginInterfaceRegistry();
        InitializePluginInterfaceRegistry();
        ResetRecordedGfxRenderer();
        InstallGfxDeviceWiring();
    }
    void TearDown() override
    {
        CleanupPluginInterfaceRegistry();
        ResetRecordedGfxRenderer();
        UninstallGfxDeviceWiring();
        GfxDeviceFixture::TearDown();
    }
};

TEST_F(GfxDevicePluginTables, D3D11TableIsRegisteredAndAnswersNull)
{
    RegisterD3D11PluginInterface();
    auto* table = static_cast<PluginD3D11Interface*>(
        GetPluginInterfaceRegistry()->GetInterfaceSplit(0xAAB37EF87A87D748ull, 0xBF76967F07EFB177ull));
    ASSERT_NE(table, nullptr);
    // The table can be found with no Direct3D 11 device present; its functions then answer null.
    EXPECT_EQ(table->GetDevice(), nullptr);
    RenderSurfaceBase surface = {};
    EXPECT_EQ(table->TextureFromRenderBuffer(&surface), nullptr);
}

TEST_F(GfxDevicePluginTables, RendererIsTheMainDevicesElseTheRecordedOne)
{
    SendGraphicsDeviceEvent(kGfxDeviceEventInitialize, kGfxRendererOpenGLCore);
    EXPECT_EQ(GetGfxDevicePluginHooks().getRenderer(), kGfxRendererOpenGLCore);
    FakeApiDevice device(kGfxRendererVulkan);
    SetMainGfxDevice(&device);
    EXPECT_EQ(GetGfxDevicePluginHooks().getRenderer(), kGfxRendererVulkan);
    // The device lives on this stack frame, so it is detached before TearDown calls
    // DestroyGfxDevice.
    SetMainGfxDevice(nullptr);
}
} // namespace
