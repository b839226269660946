#pragma once

// A fresh registry holding the engine's graphics interfaces and a fresh
// event queue, for the plug-in suites.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceWiring.h"
#include "Support/Scratch.h"

class PluginRegistryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        DestroyPluginEventQueue();
        CleanupPluginInterfaceRegistry();
        InitializePluginInterfaceRegistry();
        ResetRecordedGfxRenderer();
        InstallGfxDeviceWiring();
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
        UninstallGfxDeviceWiring();
    }

    PluginInterfaceRegistry* registry = nullptr;
    PluginEventQueue* queue = nullptr;
};

// Queues one read on the manager, waits for it and answers its status.
inline int32_t ReadAndWait(AsyncReadManager& manager, const CoreString& path, uint32_t offset, uint32_t size, void* out)
{
    Semaphore event;
    AsyncReadRequest request;
    request.path = path;
    request.buffer = out;
    request.offset = offset;
    request.size = size;
    request.completionEvent = &event;
    manager.Request(&request);
    manager.WaitForRequest(&request);
    return request.status;
}
