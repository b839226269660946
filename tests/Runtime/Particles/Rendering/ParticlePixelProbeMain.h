#pragma once

// What the particle pixel probes share: their command line
//
//   <probe> <image file> <cache folder> <data folder>
//           <width> <height> <x> <y> <size> <r> <g> <b>
//
// (the target's size, the orthographic camera's centre and half-height, the
// clear colour), and their run: the engine started on the Vulkan device over
// Mesa's software device, the unlit white shader installed, the probe's
// scene made, the camera rendered once and its target read back into the
// image file, then the probe's report, and the engine stopped. Exit codes
// as VulkanPixelProbe.h's (2 for a bad command line).

#include <cstdio>

#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"
#include "Runtime/Shaders/Material.h"
#include "SolidProbeScene.h"
#include "tests/Support/VulkanPixelProbe.h"

struct ParticleProbeView
{
    int32_t width, height;
    float x, y, size;
    float background[3];
};

// The probes' shared start of a scene: no skybox, the particle renderers'
// preparation registered (the module's start registers it too; a probe may
// run without it), and the flat white material; null when it could not be
// made.
inline Material* MakeParticleProbeMaterial(Shader& shader)
{
    RenderSettings* settings = GetRenderSettings();
    Material* material = Material::CreateMaterial(&shader, 0);
    if (settings == nullptr || material == nullptr)
        return nullptr;
    settings->SetSkyboxMaterial(nullptr);
    RegisterParticleRendererPreparation();
    return material;
}

// The scene of one probe: its camera (null, told on stderr, when it could not
// be made).
typedef Camera* (*ParticleProbeScene)(const ParticleProbeView& view, Shader& shader);

inline int RunParticlePixelProbe(int argc, char** argv, const char* name, ParticleProbeScene makeScene,
                                 void (*report)() = nullptr)
{
    float values[8];
    ParticleProbeView view = {};
    if (argc == 12 && solidprobe::ParseNumbers(argv + 4, 8, values))
        view = {int32_t(values[0]), int32_t(values[1]), values[2], values[3], values[4],
                {values[5], values[6], values[7]}};
    if (view.width <= 0 || view.height <= 0 || view.width > 4096 || view.height > 4096 || !(view.size > 0.0f))
    {
        std::fprintf(stderr, "usage: %s <image file> <cache folder> <data folder> <width> <height> <x> <y> <size> "
                             "<r> <g> <b>\n", name);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int started = StartVulkanProbeEngine(argv[0], argv[2], argv[3]);
    if (started != 0)
        return started;
    Shader* shader = solidprobe::InstallSolidShader();
    Camera* camera = shader != nullptr ? makeScene(view, *shader) : nullptr;
    const bool read = solidprobe::RenderAndReadBack(camera, argv[1]);
    if (report != nullptr)
        report();
    StopVulkanProbeEngine();
    return read ? 0 : 1;
}
