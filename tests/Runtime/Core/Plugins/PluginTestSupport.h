#pragma once

// A fresh registry holding the engine's graphics interfaces and a fresh
// event queue, for the plug-in suites.

#include <gtest/gtest.h>

#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"

class PluginRegistryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        DestroyPluginEventQueue();
        CleanupPluginInterfaceRegistry();
        InitializePluginInterfaceRegistry();
        ResetRecordedGfxRenderer();
        RegisterGraphicsPluginInterface();
        RegisterD3D9PluginInterface();
        RegisterD3D12PluginInterfaces();
        queue = CreatePluginEventQueue(kMemDefault);
        ASSERT_NE(nullptr, queue);
        registry = GetPluginInterfaceRegistry();
    }
    void TearDown() override
    {
        DestroyPluginEventQueue();
        CleanupPluginInterfaceRegistry();
        ResetRecordedGfxRenderer();
    }

    PluginInterfaceRegistry* registry = nullptr;
    PluginEventQueue* queue = nullptr;
};
