#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Plugins/NativePluginLoader.h"
#include "Runtime/Core/Plugins/PluginTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
class NativePluginLoaderTest : public PluginRegistryFixture
{
};

struct ValueHandler
{
    PluginEventHandler base;
    uint32_t value;

    static void Destroy(PluginEventHandler*) {}
    static void Handle(PluginEventHandler* handler, const PluginGUID*, void* payload)
    {
        std::memcpy(&reinterpret_cast<ValueHandler*>(handler)->value, payload, 4);
    }
    static void Key(PluginEventHandler*, PluginGUID* key) { *key = PluginGUID{0xABCD, 0x1234}; }
    static PluginEventHandler* Final(PluginEventHandler*) { return nullptr; }
};
const PluginEventHandlerFunctions kValueFunctions = {&ValueHandler::Destroy, &ValueHandler::Handle, &ValueHandler::Key,
                                                     &ValueHandler::Final};

TEST_F(NativePluginLoaderTest, PluginReceivesTheRegistryAndTheQueue)
{
    ValueHandler handler{{&kValueFunctions, nullptr}, 0};
    queue->RegisterEventHandler(&handler.base);

    void* module = LoadNativePlugin(ORVEX_TEST_PLUGIN_PATH);
    ASSERT_NE(nullptr, module);
    auto* renderer = static_cast<int32_t*>(FindNativePluginSymbol(module, "g_TestPluginRenderer"));
    auto* pluginQueue = static_cast<void**>(FindNativePluginSymbol(module, "g_TestPluginQueue"));
    ASSERT_NE(nullptr, renderer);
    ASSERT_NE(nullptr, pluginQueue);
    EXPECT_EQ(4, *renderer);
    EXPECT_EQ(static_cast<void*>(queue), *pluginQueue);

    queue->Dispatch();
    EXPECT_EQ(42u, handler.value);
    UnloadNativePlugin(module);
}

TEST_F(NativePluginLoaderTest, AMissingModuleLogsAndReturnsNull)
{
    LogCapture log;
    EXPECT_EQ(nullptr, LoadNativePlugin("/nonexistent/libnothing.so"));
    EXPECT_EQ(1, log.Count("/nonexistent/libnothing.so"));
}
} // namespace
