/*
 * Runs a drawing probe from its command line to its exit code: named number lists are parsed, the
 * engine is started on the Vulkan device, the probe's own body draws, and the engine is stopped.
 * The parsing comes first, so a mistyped command line costs no engine start. The camera set-up and
 * the target read-back are helpers for the body and need the engine running.
 */
#include "tests/Support/VulkanPixelProbe.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VulkanWiring.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/vulkan/VulkanSoftwareDevice.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"

// The name ends at the first '='. For "fov=60,2.5" strtof reads 60 and stops at the comma, which
// is stepped over, then reads 2.5 and stops at the end. A name given twice appends to the same
// list, so "a=1 a=2" counts as two values.
bool ParseVulkanProbeValues(int argc, char** argv, const VulkanProbeWanted& wanted, VulkanProbeValues& values)
{
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        if (equals == std::string::npos)
            return false;
        std::vector<float>& list = values[arg.substr(0, equals)];
        const char* p = arg.c_str() + equals + 1;
        while (*p != '\0')
        {
            char* end = nullptr;
            list.push_back(std::strtof(p, &end));
            // strtof leaves end at p when it finds no number, as in "1,,2"; without this check the
            // loop would not move on.
            if (end == p)
                return false;
            p = *end == ',' ? end + 1 : end;
        }
    }
    for (const auto& [name, count] : wanted)
        if (values[name].size() != count)
        {
            std::fprintf(stderr, "error: '%s' needs %zu values\n", name, count);
            return false;
        }
    return true;
}

Quaternionf VulkanProbeEulerDegrees(float x, float y, float z)
{
    const float toRadians = 3.14159265358979f / 180.0f;
    return EulerToQuaternion(Vector3f(x * toRadians, y * toRadians, z * toRadians));
}

Camera* SetupVulkanProbeCamera(GameObject& cameraObject, const std::vector<float>& values, int32_t renderingPath)
{
    Camera* camera = VulkanProbeComponentOf<Camera>(cameraObject);
    Transform* transform = static_cast<Transform*>(cameraObject.QueryTransform());
    // The count is checked before the first index below, so a short list yields null and leaves
    // the transform untouched.
    if (camera == nullptr || transform == nullptr || values.size() != 9)
        return nullptr;
    transform->SetPositionAndRotation(Vector3f(values[0], values[1], values[2]),
                                      VulkanProbeEulerDegrees(values[3], values[4], values[5]));
    CameraSettings& settings = camera->GetSettings();
    settings.renderingPath = renderingPath;
    settings.hdr = false;
    settings.allowMSAA = false;
    settings.occlusionCulling = false;
    camera->SetFov(values[6]);
    camera->SetNear(values[7]);
    camera->SetFar(values[8]);
    return camera;
}

int StartVulkanProbeEngine(const char* program, const char* cacheFolder, const char* dataFolder)
{
    // Output into a pipe or file would otherwise be fully buffered; with line buffering each
    // finished line is out even if the process dies later.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
    {
        std::printf("skip %s\n", reason.c_str());
        return kVulkanProbeSkipped;
    }
    // The device keeps its pipeline cache in the temporary folder: the
    // check's own, never the user's.
    mkdir(cacheFolder, 0700);
    SetSystemTempFolder(CoreString(cacheFolder));
    InstallVulkanWiring();
    const char* const engineArgs[] = {program, "-force-vulkan", "-force-gfx-direct", "-force-gfx-without-build"};
    AddLogListener(&PrintProbeCheckLog);
    if (!StartProbeCheckEngine(4, engineArgs, dataFolder))
    {
        std::fprintf(stderr, "error: the engine did not start\n");
        return 1;
    }
    if (GetGfxDevice().GetRenderer() != kGfxRendererVulkan)
    {
        std::fprintf(stderr, "error: the engine runs renderer %d, not Vulkan\n", GetGfxDevice().GetRenderer());
        // The engine runs at this point, so it is stopped here; a caller that gets a non-zero
        // result has nothing to stop.
        StopVulkanProbeEngine();
        return 1;
    }
    return 0;
}

void StopVulkanProbeEngine()
{
    CleanupLogListeners();
    StopProbeCheckEngine(false);
}

int RunVulkanProbe(int argc, char** argv, const char* name, const VulkanProbeWanted& wanted,
                   const std::function<bool(VulkanProbeValues& values, const char* imageFile)>& body)
{
    VulkanProbeValues values;
    // The test of argc comes first because argv + 4 exists only with at least four entries. With
    // argc 6 the parser gets two arguments, argv[4] and argv[5].
    if (argc < 4 || !ParseVulkanProbeValues(argc - 4, argv + 4, wanted, values))
    {
        std::fprintf(stderr, "usage: %s <image file> <cache folder> <data folder> <name>=<v>[,<v>...]...\n", name);
        return 2;
    }
    if (const int started = StartVulkanProbeEngine(argv[0], argv[2], argv[3]); started != 0)
        return started;
    const bool done = body(values, argv[1]);
    // Stopped whether or not the body succeeded; the result is kept in done until then.
    StopVulkanProbeEngine();
    return done ? 0 : 1;
}

bool ReadVulkanProbeTarget(RenderTexture& target, const char* path)
{
    const int32_t width = target.GetWidth();
    const int32_t height = target.GetHeight();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    RenderTexture::SetActive(&target);
    // The row pitch of width * 4 matches the buffer, which holds the rows without padding.
    const bool read = GetGfxDevice().ReadbackImage(0, 0, width, height, pixels.data(), width * 4, kTexFormatRGBA32);
    RenderTexture::SetActive(nullptr);
    if (!read)
    {
        std::printf("error: the target could not be read\n");
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    const bool written = file != nullptr && std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    if (file != nullptr)
        std::fclose(file);
    if (!written)
    {
        std::printf("error: cannot write %s\n", path);
        return false;
    }
    return true;
}

bool WriteVulkanProbeImage(RenderTexture& target, const char* path)
{
    if (!ReadVulkanProbeTarget(target, path))
        return false;
    // Printed after the file is complete, so a reader who sees "image 64 32" can expect 8192 bytes
    // in it.
    std::printf("image %d %d\n", target.GetWidth(), target.GetHeight());
    return true;
}
