// The sample's default material drawn by the OpenGL device into the player's
// main window on a real X server, run from outside by
// tests/Runtime/GfxDevice/vulkan/vk_default_shader_check.py (back end
// "glcore" or "gles") under Xvfb. The data folder of -probe-data (the
// sample's Sample_Data) gives the object store its two built-in resource
// files; the engine starts its graphics as the player does (the command line
// forces OpenGL core or ES 3), the main window takes the start-up resolution
// of the command line (-screen-width, -screen-height, windowed), and the
// scene of tests/Support/DefaultShaderProbeScene.h is drawn, its material's
// shader read with its OpenGL program, until a signal ends it: the engine is
// cleaned up (objects, then the device) and "device destroyed" printed.

#include <csignal>
#include <cstdio>

#include "Platform/Windows/PlayerOptions.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GLESWiring.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "tests/Support/DefaultShaderProbeScene.h"
#include "tests/Support/ProbeWindow.h"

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
    StartProbeEngine(data, "OpenGL Default Shader Probe");
    InstallGLESWiring();
    if (!InitializeEngineGraphics())
    {
        std::printf("no OpenGL device\n");
        return 5;
    }
    GfxDevice& device = GetGfxDevice();
    const int32_t renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLCore && renderer != kGfxRendererOpenGLES3x)
    {
        std::printf("not an OpenGL device (renderer %d)\n", renderer);
        return 5;
    }
    if (!OpenProbeMainWindow())
        return 4;
    PumpProbeWindowMessages();
    const PlayerShellOptions& options = GetPlayerShellOptions();
    if (const int failed = default_shader_probe::Run(device, options.screenWidthOverride,
                                                     options.screenHeightOverride, s_Stop))
        return failed;
    // The material and its shader (with its programs) go before the device.
    CleanupEngine();
    std::printf("device destroyed\n");
    // Out now: a leak report at exit ends the process without flushing stdio,
    // and the check tells a teardown that ran from one that did not by this line.
    std::fflush(stdout);
    return 0;
}
