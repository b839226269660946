// The probe of the outside check of a realtime reflection probe's filtered
// mip levels on the Vulkan device (reflection_probe_mips_check.py).
//
//   reflection-probe-mips <levels file> <cache folder> <data folder> <resolution>
//                         <sky r g b> <ground r g b>
//     starts the engine as the player does (ReflectionProbeEngine.h) on the
//     factory's Vulkan device without a window, pointed at Mesa's software
//     device, with the built-in resources of <data folder> (a game's data
//     folder: its cube copy, blur and blend shaders and, from its extra
//     resources, the gradient skybox). The scene's skybox is a "Skybox/Gradient" material of the
//     given sky and ground colours. It makes one realtime cube probe a
//     script updates, all faces at once, HDR off, its camera clearing with
//     the skybox, starts its update as a script would and runs player frames
//     until the update is published (its render, first-mip and
//     filter-and-publish steps, one a frame). Every mip level of every face
//     of the published cube is then read back through the device and
//     written to <levels file>: level by level from 0, each level's six
//     faces one after the other, each face's rows as the device reads them,
//     4 bytes (r, g, b, a) a texel.
//
// Output, one a line:
//   "texture <width> <mips 0/1> <colour format> <sRGB 0/1> <filter mode>" of
//     the published cube;
//   "frames <n>" the frames the update took;
//   "level <m> face <f> failed" for a face that could not be read;
//   "log <type> <text>" for every message the engine logs;
//   "skip <reason>" when the machine has no Vulkan loader or software
//     device (exit 77).
// Exit 0 when every level of every face was read, 1 otherwise.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Lighting/ReflectionProbeEngine.h"
#include "tests/Runtime/Lighting/VulkanBlitCopyShader.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
constexpr uint32_t kClearSkybox = 1;
constexpr int kMaxFrames = 10;

// Every level of every face of `texture` appended to `levels`; false when
// one could not be read.
bool ReadLevels(RenderTexture& texture, std::vector<uint8_t>& levels)
{
    bool all = true;
    for (int32_t mip = 0; (texture.GetWidth() >> mip) > 0; ++mip)
    {
        const int32_t size = texture.GetWidth() >> mip;
        const size_t faceBytes = size_t(size) * size_t(size) * 4;
        for (int32_t face = 0; face < 6; ++face)
        {
            const size_t at = levels.size();
            levels.resize(at + faceBytes, 0);
            RenderTexture::SetActive(&texture, mip, face);
            if (!GetGfxDevice().ReadbackImage(0, 0, size, size, levels.data() + at, size * 4, kTexFormatRGBA32))
            {
                std::printf("level %d face %d failed\n", mip, face);
                all = false;
            }
        }
        if (!texture.GetMipMap())
            break;
    }
    RenderTexture::SetActive(nullptr);
    return all;
}

Vector4f ColorArgument(char** argv)
{
    return Vector4f(float(std::atof(argv[0])), float(std::atof(argv[1])), float(std::atof(argv[2])), 1.0f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 11)
    {
        std::fprintf(stderr, "usage: reflection-probe-mips <levels file> <cache folder> <data folder> <resolution> "
                             "<sky r g b> <ground r g b>\n");
        return 2;
    }
    const char* levelsPath = argv[1];
    const int32_t resolution = std::atoi(argv[4]);
    if (const int status = StartVulkanProbeEngine(argv[0], argv[2], argv[3]))
        return status;
    if (InstallVulkanBlitCopyShader() == nullptr)
    {
        StopVulkanProbeEngine();
        return 1;
    }
    Shader* skyShader = FindShaderByName("Skybox/Gradient");
    if (skyShader == nullptr)
    {
        std::fprintf(stderr, "error: the data folder has no \"Skybox/Gradient\"\n");
        StopVulkanProbeEngine();
        return 1;
    }
    Material* sky = Material::CreateMaterial(skyShader, 0);
    sky->SetColor(FastPropertyName("_SkyColor").index, ColorArgument(argv + 5));
    sky->SetColor(FastPropertyName("_GroundColor").index, ColorArgument(argv + 8));
    GetRenderSettings()->SetSkyboxMaterial(sky);

    ReflectionProbe* probe = MakeScriptedRealtimeProbe("Mips Probe", Vector3f(0.0f, 1.0f, 0.0f), resolution, 0);
    if (probe == nullptr)
    {
        std::fprintf(stderr, "error: cannot make the probe\n");
        StopVulkanProbeEngine();
        return 1;
    }
    probe->SetHDR(false);
    probe->SetClearFlags(kClearSkybox);
    probe->RenderProbe(0, nullptr, false);

    int frames = 0;
    while (!probe->realtimeTextureValid && frames < kMaxFrames)
    {
        PlayerLoop();
        ++frames;
    }
    std::printf("frames %d\n", frames);

    bool read = false;
    RenderTexture* published = probe->realtimeTexture.Resolve();
    if (published == nullptr || !probe->realtimeTextureValid)
        std::printf("error: the probe published no texture\n");
    else
    {
        std::printf("texture %d %d %d %d %d\n", published->GetWidth(), published->GetMipMap() ? 1 : 0,
                    published->GetColorFormat(), published->GetSRGBReadWrite() ? 1 : 0, published->GetFilterMode());
        std::vector<uint8_t> levels;
        read = ReadLevels(*published, levels);
        if (FILE* file = std::fopen(levelsPath, "wb"))
        {
            read = std::fwrite(levels.data(), 1, levels.size(), file) == levels.size() && read;
            std::fclose(file);
        }
        else
        {
            std::printf("error: cannot write %s\n", levelsPath);
            read = false;
        }
    }
    StopVulkanProbeEngine();
    return read ? 0 : 1;
}
