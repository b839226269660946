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
// It prints the program binary cache's folder ("cache <folder>", or
// "cache -" when the cache is off), the OS text its signature hashes
// ("os <text>") and the build version ("version <text>"); with
// -probe-stages <folder> each program the cache keys has its five stage
// texts written there as <name>.vertex, .fragment, .geometry, .hull and
// .domain (gl_program_cache_check.py computes the names again).

#include <csignal>
#include <cstdio>
#include <string>

#include "Platform/Windows/PlayerOptions.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GLESWiring.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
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

std::string s_StagesFolder;

void WriteStages(const GLStageTexts& stages, const char* name)
{
    const std::pair<const char*, const std::string*> files[] = {{"vertex", &stages.vertex},
                                                                {"fragment", &stages.fragment},
                                                                {"geometry", &stages.geometry},
                                                                {"hull", &stages.hull},
                                                                {"domain", &stages.domain}};
    for (const auto& [suffix, text] : files)
    {
        const std::string path = s_StagesFolder + "/" + name + "." + suffix;
        if (FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(text->data(), 1, text->size(), file);
            std::fclose(file);
        }
    }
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
    // The per-user cache folders are named by the company and the product, as
    // the player's start-up sets them from its settings.
    SetCompanyAndProductName("Orvex Probe", "OpenGL Default Shader Probe");
    s_StagesFolder = GetFirstValueForCommandLineArgument("probe-stages");
    if (!s_StagesFolder.empty())
        SetProgramCacheKeyObserver(&WriteStages);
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
    const std::string& cache = GetProgramBinaryCacheFolder();
    std::printf("cache %s\nos %s\nversion %s\n", cache.empty() ? "-" : cache.c_str(),
                GetProgramBinaryCacheOSVersion().c_str(), kPlayerEngineVersion);
    if (!OpenProbeMainWindow())
        return 4;
    PumpProbeWindowMessages();
    const PlayerShellOptions& options = GetPlayerShellOptions();
    if (const int failed =
            default_shader_probe::Run(device, options.screenWidthOverride, options.screenHeightOverride, s_Stop))
        return failed;
    // The material and its shader (with its programs) go before the device.
    CleanupEngine();
    std::printf("device destroyed\n");
    // Out now: a leak report at exit ends the process without flushing stdio,
    // and the check tells a teardown that ran from one that did not by this line.
    std::fflush(stdout);
    return 0;
}
