#pragma once

// The window probes on the Vulkan device: the engine's graphics started with
// the Vulkan factory, and the main window opened with its swap chain.

#include <cstdio>

#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VulkanWiring.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "tests/Support/ProbeWindow.h"

// The engine's graphics on the Vulkan device, or null (told on stdout).
inline GfxDeviceVK* StartProbeVulkanGraphics()
{
    InstallVulkanWiring();
    if (!InitializeEngineGraphics() || GetCoreGfxDeviceVK() == nullptr)
    {
        std::printf("no Vulkan device\n");
        return nullptr;
    }
    return GetCoreGfxDeviceVK();
}

// The main window over `device`: 0 once its swap chain has images, else the
// probe's exit code (4 no window, 6 no swap chain).
inline int OpenProbeSwapChainWindow(GfxDeviceVK& device)
{
    if (!OpenProbeMainWindow())
        return 4;
    PumpProbeWindowMessages();
    if (!device.GetSwapChain().HasImages())
    {
        std::printf("no swap chain\n");
        return 6;
    }
    return 0;
}
