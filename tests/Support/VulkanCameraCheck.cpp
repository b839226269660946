/*
 * Brings the engine up on the Vulkan device for a check program, takes it down again and dumps a
 * rendered target as raw bytes. The start looks for a usable device before it touches anything, so
 * a skip leaves nothing to undo. The temporary folder, device factory and log listener are then
 * set before the engine starts. The write reads through the current device, so it belongs between
 * a start that returned 0 and the stop.
 */
#include "VulkanCameraCheck.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/vulkan/VulkanSoftwareDevice.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"

int StartVulkanCameraCheck(const char* program, const char* cacheFolder, const char* dataFolder)
{
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
    {
        std::printf("skip %s\n", reason.c_str());
        return kVulkanCameraCheckSkipped;
    }
    // The device keeps its pipeline cache in the temporary folder: the
    // check's own, never the user's.
    mkdir(cacheFolder, 0700);
    SetSystemTempFolder(CoreString(cacheFolder));
    InstallVulkanGfxDeviceFactory();
    const char* const engineArgs[] = {program, "-force-vulkan", "-force-gfx-direct", "-force-gfx-without-build"};
    AddLogListener(&PrintProbeCheckLog);
    // The 4 is the length of engineArgs and has to follow it when a switch is added or dropped.
    if (!StartProbeCheckEngine(4, engineArgs, dataFolder))
    {
        std::fprintf(stderr, "error: the engine did not start\n");
        return 1;
    }
    if (GetGfxDevice().GetRenderer() != kGfxRendererVulkan)
    {
        std::fprintf(stderr, "error: the engine runs renderer %d, not Vulkan\n", GetGfxDevice().GetRenderer());
        // Here the engine is already up, unlike in the branch above, so it is stopped before the
        // error is returned.
        StopVulkanCameraCheck();
        return 1;
    }
    return 0;
}

void StopVulkanCameraCheck()
{
    CleanupLogListeners();
    StopProbeCheckEngine(false);
}

bool WriteCameraTargetImage(RenderTexture& target, const char* path)
{
    const int32_t width = target.GetWidth();
    const int32_t height = target.GetHeight();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    RenderTexture::SetActive(&target);
    const bool read = GetGfxDevice().ReadbackImage(0, 0, width, height, pixels.data(), width * 4, kTexFormatRGBA32);
    // Unbound before the result is looked at, so a failed read does not leave the target active.
    RenderTexture::SetActive(nullptr);
    if (!read)
    {
        std::printf("error: the target could not be read\n");
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    // A file that does not open and a short write both count as failure; a 4 x 2 target must put
    // out 32 bytes.
    const bool written = file != nullptr && std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    if (file != nullptr)
        std::fclose(file);
    if (!written)
    {
        std::printf("error: cannot write %s\n", path);
        return false;
    }
    std::printf("image %d %d\n", width, height);
    return true;
}
