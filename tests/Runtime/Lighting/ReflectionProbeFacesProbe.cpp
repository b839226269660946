// The probe of the outside check of a realtime reflection probe's cube faces
// on the Vulkan device (reflection_probe_faces_check.py).
//
//   reflection-probe-faces <faces file> <cache folder> <data folder> <colour space> <r> <g> <b>
//                          <resolution>
//     starts the engine as the player does (ReflectionProbeEngine.h) on the
//     factory's Vulkan device without a window, pointed at Mesa's software
//     device, with the built-in resources of <data folder> (a game's data
//     folder), the copy shader of VulkanBlitCopyShader.h, the given active
//     colour space (0 gamma, 1 linear) and the pipeline cache in <cache
//     folder>. It makes one realtime cube probe
//     a script updates, all faces at once (time slicing 0), HDR off, its
//     camera clearing to the solid colour (r, g, b) (clear flags 2), starts
//     its update as a script would and runs one player frame: the frame's
//     step renders all six faces of the probe's work texture. Each face is
//     then bound (mip 0) and read back through the device, and the six faces
//     written to <faces file> one after the other, each face's rows as the
//     device reads them, 4 bytes (r, g, b, a) a texel.
//
// Output, one a line:
//   "texture <width> <height> <colour format> <sRGB 0/1> <created 0/1>" of
//     the work texture;
//   "step <kind> <face mask>" for the time-sliced step the frame ran;
//   "face <f> read" or "face <f> failed" per face;
//   "log <type> <text>" for every message the engine logs;
//   "skip <reason>" when the machine has no Vulkan loader or software
//     device (exit 77).
// Exit 0 when all six faces were read, 1 otherwise.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"
#include "tests/Runtime/Lighting/VulkanBlitCopyShader.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
constexpr uint32_t kClearSolidColor = 2;

int s_ColorSpace = kGammaColorSpace;

int ActiveColorSpace()
{
    return s_ColorSpace;
}

// Reads every face of the work texture into `faces`; false when one failed.
bool ReadFaces(RenderTexture& texture, std::vector<uint8_t>& faces)
{
    const int32_t width = texture.GetWidth();
    const int32_t height = texture.GetHeight();
    const size_t faceBytes = size_t(width) * size_t(height) * 4;
    faces.assign(faceBytes * 6, 0);
    bool all = true;
    for (int32_t face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(&texture, 0, face);
        const bool read = GetGfxDevice().ReadbackImage(0, 0, width, height, faces.data() + faceBytes * size_t(face),
                                                       width * 4, kTexFormatRGBA32);
        std::printf("face %d %s\n", face, read ? "read" : "failed");
        all = all && read;
    }
    RenderTexture::SetActive(nullptr);
    return all;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 9)
    {
        std::fprintf(stderr, "usage: reflection-probe-faces <faces file> <cache folder> <data folder> <colour space> "
                             "<r> <g> <b> <resolution>\n");
        return 2;
    }
    const char* facesPath = argv[1];
    const char* dataFolder = argv[3];
    s_ColorSpace = std::atoi(argv[4]);
    const ColorRGBAf background(float(std::atof(argv[5])), float(std::atof(argv[6])), float(std::atof(argv[7])), 1.0f);
    const int32_t resolution = std::atoi(argv[8]);
    if (const int status = StartVulkanProbeEngine(argv[0], argv[2], dataFolder))
        return status;
    if (InstallVulkanBlitCopyShader() == nullptr)
    {
        StopVulkanProbeEngine();
        return 1;
    }
    SetActiveColorSpaceProvider(&ActiveColorSpace);

    ReflectionProbe* probe = MakeScriptedRealtimeProbe("Faces Probe", Vector3f(0.0f, 1.0f, 0.0f), resolution, 0);
    if (probe == nullptr)
    {
        std::fprintf(stderr, "error: cannot make the probe\n");
        return 1;
    }
    probe->SetHDR(false);
    probe->SetClearFlags(kClearSolidColor);
    probe->SetBackgroundColor(background);
    probe->RenderProbe(0, nullptr, false);

    ReflectionProbes& manager = *GetReflectionProbes();
    if (manager.GetTimeSlicedStepCount() > 0)
    {
        const ProbeUpdateStep& step = manager.GetTimeSlicedStep(0);
        std::printf("step %d %d\n", step.kind, step.faceMask);
    }
    PlayerLoop();

    bool read = false;
    RenderTexture* work = probe->currentTargets != nullptr ? probe->currentTargets->workTexture.Resolve() : nullptr;
    if (work == nullptr)
        std::printf("error: the probe has no work texture after the frame\n");
    else
    {
        std::printf("texture %d %d %d %d %d\n", work->GetWidth(), work->GetHeight(), work->GetColorFormat(),
                    work->GetSRGBReadWrite() ? 1 : 0, work->IsCreated() ? 1 : 0);
        std::vector<uint8_t> faces;
        read = ReadFaces(*work, faces);
        if (FILE* file = std::fopen(facesPath, "wb"))
        {
            read = std::fwrite(faces.data(), 1, faces.size(), file) == faces.size() && read;
            std::fclose(file);
        }
        else
        {
            std::printf("error: cannot write %s\n", facesPath);
            read = false;
        }
    }
    SetActiveColorSpaceProvider(nullptr);
    StopVulkanProbeEngine();
    return read ? 0 : 1;
}
