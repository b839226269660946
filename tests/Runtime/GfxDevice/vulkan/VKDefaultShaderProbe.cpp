// The sample's default material drawn by the Vulkan device into the player's
// main window on a real X server, run from outside by
// vk_default_shader_check.py under Xvfb. The data folder of -probe-data (the
// sample's Sample_Data) gives the object store its two built-in resource
// files; the engine starts its graphics as the player does (the command line
// forces Vulkan), the main window takes the start-up resolution of the
// command line (-screen-width, -screen-height, windowed), and the scene of
// tests/Support/DefaultShaderProbeScene.h is drawn until a signal ends it:
// the engine is cleaned up (objects, then the device) and "device destroyed"
// printed.

#include <csignal>
#include <cstdio>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "tests/Support/DefaultShaderProbeScene.h"
#include "tests/Support/VulkanProbeWindow.h"

namespace
{
volatile std::sig_atomic_t s_Stop = 0;

void OnSignal(int)
{
    s_Stop = 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, &OnSignal);
    std::signal(SIGINT, &OnSignal);
    if (const int failed = StartProbePlayer(argc, argv))
        return failed;
    const char* data = GetFirstValueForCommandLineArgument("probe-data");
    if (data[0] == 0)
    {
        std::printf("no -probe-data folder\n");
        return 2;
    }
    StartProbeEngine(data, "Vulkan Default Shader Probe");
    GfxDeviceVK* started = StartProbeVulkanGraphics();
    if (started == nullptr)
        return 5;
    GfxDeviceVK& device = *started;

    if (const int failed = OpenProbeSwapChainWindow(device))
        return failed;
    const int32_t width = int32_t(device.GetSwapChain().GetWidth());
    const int32_t height = int32_t(device.GetSwapChain().GetHeight());
    if (const int failed = default_shader_probe::Run(device, width, height, s_Stop))
        return failed;
    // The material and its shader (with its programs) go before the device.
    CleanupEngine();
    std::printf("device destroyed\n");
    // Out now: a leak report at exit ends the process without flushing stdio,
    // and the check tells a teardown that ran from one that did not by this line.
    std::fflush(stdout);
    return 0;
}
