// gi-meta-probe <data folder> <out folder> <cache folder>: starts the engine
// over a game's data folder as the player does in batch mode, but on the
// factory's Vulkan device pointed at Mesa's software device
// (VulkanPixelProbe.h), loads the first scene, turns the realtime GI
// manager's synchronous mode on and runs its per-frame step three times.
// Then for each registered system it writes the material images the
// manager built through the meta pass and handed the kit (RGBA8, the
// bottom row first) and its atlas's irradiance texture as the frames
// uploaded it, and prints
//   system <radiosity hash> <width> <height>
//     (<out>/<hash>.albedo and <hash>.emission: width x height x 4 bytes)
//   atlas <radiosity hash> <format> <width> <height> <row bytes>
//     (<out>/<hash>.atlas: the texture's pixel bytes, rows from the bottom)
// and "log <type> <text>" for every message. Exit 77 ("skip <reason>")
// without the Vulkan loader or the software device, 1 when the engine did
// not start on Vulkan or a file could not be written.

#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/GIWiring.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VulkanWiring.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/GfxDevice/vulkan/VulkanSoftwareDevice.h"

namespace
{
bool PrintLog(LogType type, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    for (char* c = text; *c != '\0'; ++c)
        if (*c == '\n')
            *c = ' ';
    std::printf("log %d %s\n", int(type), text);
    return false;
}

bool WriteBytes(const std::string& path, const void* bytes, size_t count)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = count == 0 || std::fwrite(bytes, 1, count, file) == count;
    return std::fclose(file) == 0 && written;
}

bool WriteSystems(EnlightenRuntimeManager& manager, const std::string& out)
{
    bool ok = true;
    for (const HashedKeyWithGuid& entry : manager.GetRegisteredSystems())
    {
        char hash[33];
        Hash128ToHexChars(entry.key, hash);
        RadiosityData* data = manager.FindSystemData(entry.guid);
        int32_t width = 0;
        int32_t height = 0;
        if (data == nullptr || !data->GetTextureSize(width, height) || data->m_AlbedoTextureData == nullptr ||
            data->m_EmissiveTextureData == nullptr)
        {
            std::printf("system %s has no material images\n", hash);
            ok = false;
            continue;
        }
        const size_t bytes = size_t(width) * size_t(height) * 4;
        ok &= WriteBytes(out + "/" + hash + ".albedo", data->m_AlbedoTextureData, bytes);
        ok &= WriteBytes(out + "/" + hash + ".emission", data->m_EmissiveTextureData, bytes);
        std::printf("system %s %d %d\n", hash, width, height);
        Texture2D* atlas = manager.GetSystemOutputTexture(entry.key, 0);
        if (atlas == nullptr || atlas->GetTextureData() == nullptr)
        {
            std::printf("atlas %s missing\n", hash);
            ok = false;
            continue;
        }
        const SharedTextureData& pixels = *atlas->GetTextureData();
        ok &= WriteBytes(out + "/" + hash + ".atlas", pixels.data.data(), pixels.data.size());
        std::printf("atlas %s %d %d %d %d\n", hash, int(atlas->GetTextureFormat()), atlas->GetDataWidth(),
                    atlas->GetDataHeight(), int(pixels.data.size() / size_t(atlas->GetDataHeight())));
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: gi-meta-probe <data folder> <out folder> <cache folder>\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
    {
        std::printf("skip %s\n", reason.c_str());
        return 77;
    }
    mkdir(argv[3], 0700);
    SetSystemTempFolder(CoreString(argv[3]));
    InstallVulkanWiring();
    AddLogListener(&PrintLog);
    const char* const options[] = {argv[0], "-batchmode", "-force-vulkan", "-force-gfx-direct",
                                   "-force-gfx-without-build"};
    InitializePlayerCore();
    ParseCommonCommandLineOptions(5, options);
    dynamic_array<CoreString> assemblies;
    CoreString managed = argv[1];
    managed += "/Managed";
    assemblies.push_back(managed);
    assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
    CoreString library;
    CoreString folder;
    GetMonoDllPath(library, folder);
    if (!LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), library) ||
        !PlayerInitEngineNoGraphics(argv[1], argv[1]) || !PlayerInitEngineGraphics())
    {
        std::fprintf(stderr, "gi-meta-probe: the engine did not start over %s\n", argv[1]);
        return 1;
    }
    if (GetGfxDevice().GetRenderer() != kGfxRendererVulkan)
    {
        std::fprintf(stderr, "gi-meta-probe: the engine runs renderer %d, not Vulkan\n", GetGfxDevice().GetRenderer());
        return 1;
    }
    LoadFirstScene(false);
    bool ok = false;
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
    {
        manager->SetSynchronousMode(true);
        for (int frame = 0; frame < 3; ++frame)
            manager->Update();
        ok = WriteSystems(*manager, argv[2]);
    }
    else
        std::printf("no GI manager\n");
    std::fflush(stdout);
    CleanupEngine();
    CleanupLogListeners();
    ShutdownJobSystem();
    return ok ? 0 : 1;
}
