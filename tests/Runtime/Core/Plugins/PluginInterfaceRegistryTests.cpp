#include <gtest/gtest.h>

#include "Runtime/Core/Plugins/PluginTestSupport.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"

namespace
{
class PluginInterfaceRegistryTest : public PluginRegistryFixture
{
};

TEST_F(PluginInterfaceRegistryTest, EngineInterfacesAreFoundByGUIDAndBySplitHalves)
{
    struct Case
    {
        PluginGUID guid;
        const char* name;
    };
    const Case cases[] = {
        {kGraphicsInterfaceGUID, "graphics"}, {kD3D9InterfaceGUID, "d3d9"},        {kD3D12InterfaceGUID, "d3d12"},
        {kD3D12v2InterfaceGUID, "d3d12 v2"},  {kD3D12v3InterfaceGUID, "d3d12 v3"}, {kEventQueueInterfaceGUID, "queue"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        void* table = registry->GetInterface(c.guid);
        EXPECT_NE(nullptr, table);
        EXPECT_EQ(table, registry->GetInterfaceSplit(c.guid.high, c.guid.low));
    }
    EXPECT_EQ(registry->GetInterface(kGraphicsInterfaceGUID),
              registry->GetInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
    // The three Direct3D 12 tables are separate copies.
    EXPECT_NE(registry->GetInterface(kD3D12InterfaceGUID), registry->GetInterface(kD3D12v2InterfaceGUID));
    EXPECT_NE(registry->GetInterface(kD3D12v2InterfaceGUID), registry->GetInterface(kD3D12v3InterfaceGUID));
    // Halves swapped or one bit off are other GUIDs.
    EXPECT_EQ(nullptr, registry->GetInterfaceSplit(kGraphicsInterfaceGUID.low, kGraphicsInterfaceGUID.high));
    EXPECT_EQ(nullptr, registry->GetInterfaceSplit(kGraphicsInterfaceGUID.high, kGraphicsInterfaceGUID.low ^ 1));
}

TEST_F(PluginInterfaceRegistryTest, TheQueueGUIDDesignatesTheQueueObjectAndKeepsTheFirstRegistration)
{
    EXPECT_EQ(static_cast<void*>(queue), registry->GetInterface(kEventQueueInterfaceGUID));
    int other = 0;
    registry->RegisterInterface(kEventQueueInterfaceGUID, &other);
    registry->RegisterInterfaceSplit(kEventQueueInterfaceGUID.high, kEventQueueInterfaceGUID.low, &other);
    EXPECT_EQ(static_cast<void*>(queue), registry->GetInterface(kEventQueueInterfaceGUID));
}

TEST_F(PluginInterfaceRegistryTest, PluginRegistrationsKeepOrderAcrossManyGUIDs)
{
    int values[40];
    for (int i = 0; i < 40; ++i)
        registry->RegisterInterfaceSplit(static_cast<uint64_t>(i % 5) << 60, static_cast<uint64_t>(39 - i), &values[i]);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(&values[i],
                  registry->GetInterfaceSplit(static_cast<uint64_t>(i % 5) << 60, static_cast<uint64_t>(39 - i)));
    EXPECT_EQ(nullptr, registry->GetInterfaceSplit(0, 40));
}

int g_LastDeviceEvent = -1;
int g_DeviceEventCount = 0;
void OnDeviceEvent(int32_t type)
{
    g_LastDeviceEvent = type;
    ++g_DeviceEventCount;
}

TEST_F(PluginInterfaceRegistryTest, GraphicsInterfaceReportsTheRendererOfTheLastInitialiseEvent)
{
    auto* graphics = static_cast<PluginGraphicsInterface*>(registry->GetInterface(kGraphicsInterfaceGUID));
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(4, graphics->GetRenderer());

    g_DeviceEventCount = 0;
    graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
    SendGraphicsDeviceEvent(1, static_cast<GfxDeviceRenderer>(2));
    EXPECT_EQ(4, graphics->GetRenderer());
    EXPECT_EQ(1, g_LastDeviceEvent);
    SendGraphicsDeviceEvent(kGfxDeviceEventInitialize, static_cast<GfxDeviceRenderer>(17));
    EXPECT_EQ(17, graphics->GetRenderer());
    EXPECT_EQ(0, g_LastDeviceEvent);
    EXPECT_EQ(2, g_DeviceEventCount);

    graphics->UnregisterDeviceEventCallback(&OnDeviceEvent);
    EXPECT_FALSE(GetGlobalCallbacks().graphicsDeviceEvent.IsRegistered(&OnDeviceEvent));
    SendGraphicsDeviceEvent(2, kGfxRendererNull);
    EXPECT_EQ(2, g_DeviceEventCount);
}

TEST_F(PluginInterfaceRegistryTest, Direct3DTablesAnswerTheNullBackEnd)
{
    auto* d3d9 = static_cast<PluginD3D9Interface*>(registry->GetInterface(kD3D9InterfaceGUID));
    auto* v3 = static_cast<PluginD3D12Interface3*>(registry->GetInterface(kD3D12v3InterfaceGUID));
    ASSERT_NE(nullptr, d3d9);
    ASSERT_NE(nullptr, v3);
    EXPECT_EQ(nullptr, d3d9->GetDevice());
    EXPECT_EQ(nullptr, d3d9->GetDevice9Object());
    EXPECT_EQ(nullptr, v3->GetDevice());
    EXPECT_EQ(nullptr, v3->GetCommandQueue());
    EXPECT_EQ(1u, v3->GetNextFrameFenceValue());
    const uint64_t values[3] = {1, 2, 3};
    v3->SetPhysicalVideoMemoryControlValues(values);
    EXPECT_EQ(3u, GetD3D12VideoMemoryControlValues()[2]);
}
} // namespace
