// A headless run of scene loading over a data folder it writes itself: two
// scenes, "level0" loaded synchronously and "level1" asynchronously and
// additively, each holding its own lightmap settings with a realtime GI
// scene mapping of the sizes given; then level1 is unloaded. After each
// step it prints the active settings' counts as
// "mapping <step>: renderers R systems S atlases A chunks C ranges N lightmaps L lightmap-ranges M"
// (lightmap_scene_check.py computes the expected counts from the sizes).
// Each scene also holds one lit renderer per lightmap and one more without a
// lightmap; after each step every live renderer prints
// "renderer <step>: <scene> <n> baked <index> realtime <index>".
//
// Usage: lightmap-scene-probe <data folder to create> <systems0> <atlases0>
// <lightmaps0> <systems1> <atlases1> <lightmaps1> [first]. A scene of s
// systems has one renderer entry per system, system i in atlas i mod a (a at
// least 1 when s is not 0) and one terrain over all its systems (none
// without systems). Its renderer n has baked index n (0xFFFF for the last)
// and realtime index n mod a (0xFFFE without systems). With "first" the
// first scene is unloaded instead of the second (the second becomes the
// active one).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "tests/Support/SerializedFileProbe.h"
#include "tools/scene-harness/SceneHarnessSupport.h"

namespace
{
struct SceneSizes
{
    int32_t systems, atlases, lightmaps;
};

// Renderer n of scene k carries k * 100 + n as its sorting order, so that
// the printout names it.
bool WriteScene(const std::string& path, const SceneSizes& sizes, int32_t hashBase, int32_t sceneIndex)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        Object::Produce(&LightmapSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->Reset();
    EnlightenSceneMapping& mapping = settings->GetSceneMapping();
    for (int32_t i = 0; i < sizes.systems; ++i)
    {
        EnlightenRendererInformation renderer;
        renderer.systemId = i;
        mapping.GetRenderers().push_back(renderer);
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(i);
        system.rendererSize = 1;
        system.atlasIndex = i % sizes.atlases;
        system.inputSystemHash = Hash128(uint64_t(hashBase + i), 0);
        mapping.GetSystems().push_back(system);
    }
    for (int32_t a = 0; a < sizes.atlases && sizes.systems > 0; ++a)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = a;
        mapping.GetSystemAtlases().push_back(atlas);
    }
    if (sizes.systems > 0)
        mapping.GetTerrainChunks().push_back({0, sizes.systems, 1});
    mapping.RebuildLookup();
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(uint32_t(sizes.lightmaps));
    settings->SetLightmaps(lightmaps);
    SerializedFileWriter writer;
    writer.AddObject(*settings, 1);
    std::vector<MeshRenderer*> renderers;
    for (int32_t n = 0; n <= sizes.lightmaps; ++n)
    {
        MeshRenderer* renderer = static_cast<MeshRenderer*>(
            Object::Produce(&MeshRenderer::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        renderer->GetSettings().sortingOrder = int16_t(sceneIndex * 100 + n);
        renderer->GetRecord().lightmapIndex = n < sizes.lightmaps ? uint16_t(n) : kNoLightmapIndex;
        renderer->GetRecord().realtimeLightmapIndex =
            sizes.systems > 0 ? uint16_t(n % sizes.atlases) : kLightmapIndexReserved;
        writer.AddObject(*renderer, 2 + n);
        renderers.push_back(renderer);
    }
    const bool written = writer.WriteToFile(path.c_str());
    DestroyAndFreeObject(settings);
    for (MeshRenderer* renderer : renderers)
        DestroyAndFreeObject(renderer);
    return written;
}

void PrintRenderers(const char* step)
{
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(MeshRenderer::GetTypeStatic(), renderers, true);
    for (Object* object : renderers)
    {
        const MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
        const int32_t order = renderer.GetSettings().sortingOrder;
        ConsolePrintf("renderer %s: %d %d baked %u realtime %u\n", step, order / 100, order % 100,
                      unsigned(renderer.GetRecord().lightmapIndex), unsigned(renderer.GetRecord().realtimeLightmapIndex));
    }
}

void PrintCounts(const char* step)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
    {
        ConsolePrintf("mapping %s: no lightmap settings\n", step);
        return;
    }
    const EnlightenSceneMapping& mapping = settings->GetSceneMapping();
    PrintRenderers(step);
    ConsolePrintf("mapping %s: renderers %u systems %u atlases %u chunks %u ranges %u lightmaps %u lightmap-ranges "
                  "%u\n",
                  step, unsigned(mapping.GetRenderers().size()), unsigned(mapping.GetSystems().size()),
                  unsigned(mapping.GetSystemAtlases().size()), unsigned(mapping.GetTerrainChunks().size()),
                  unsigned(mapping.GetSceneRanges().size()), unsigned(settings->GetLightmaps().size()),
                  unsigned(settings->GetSceneLightmapRanges().size()));
}

int Run(const std::string& folder, const SceneSizes& first, const SceneSizes& second, bool unloadFirst)
{
    if (!WriteScene(folder + "/level0", first, 100, 0) || !WriteScene(folder + "/level1", second, 200, 1))
    {
        std::fprintf(stderr, "lightmap-scene-probe: cannot write the data folder %s\n", folder.c_str());
        return 1;
    }
    // As the player's start-up: the scene managers' classes by slot.
    FillManagerTableTypes();
    StartSceneHarness(folder.c_str());
    // The lightmap settings follow the scenes through the rendering library's
    // scene callbacks.
    InstallPlayerWiringEntry("rendering");

    int result = 0;
    Scene* level0 = GetSceneManager().LoadFirstScene(false);
    if (level0 == nullptr || level0->GetLoadState() != kSceneLoaded)
        result = 1;
    PrintCounts("level0");
    AsyncOperation* load = GetSceneManager().LoadSceneAsync("Level1", -1, true, false);
    if (load == nullptr || !RunFramesUntilDone(*load))
        result = 1;
    if (load != nullptr)
        load->Release();
    PrintCounts("level1 additive");
    Scene* level1 = nullptr;
    for (Scene* scene : GetSceneManager().GetScenes())
        if (scene != level0)
            level1 = scene;
    if (level1 == nullptr)
        result = 1;
    GetSceneManager().UnloadSceneInternal(unloadFirst ? level0 : level1);
    PrintCounts(unloadFirst ? "level0 unloaded" : "level1 unloaded");

    UninstallPlayerWiringEntry("rendering");
    UninstallPlayerWiringEntry("playerloop");
    EndSceneHarness();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 8 && !(argc == 9 && std::strcmp(argv[8], "first") == 0))
    {
        std::fprintf(stderr, "usage: lightmap-scene-probe <folder> <systems0> <atlases0> <lightmaps0> <systems1> "
                             "<atlases1> <lightmaps1> [first]\n");
        return 2;
    }
    const SceneSizes first = {std::atoi(argv[2]), std::max(1, std::atoi(argv[3])), std::atoi(argv[4])};
    const SceneSizes second = {std::atoi(argv[5]), std::max(1, std::atoi(argv[6])), std::atoi(argv[7])};
    if (!StartFileProbe())
        return 1;
    mkdir(argv[1], 0755);
    const int result = Run(argv[1], first, second, argc == 9);
    if (CleanupObjectModel() != 0)
        return 1;
    return result;
}
