// LightmapSettings objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data: the
// kept scene mapping points only inside its lists, its lookups and a scene
// merge and removal on a copy stay inside them, the lightmaps mode is 0 or
// 1, no legacy bake mode 2 is left, and the settings written back read
// again to the same writing.

#include <vector>

#include "Runtime/Renderers/LightmapSettings.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
void CheckKept(LightmapSettings& settings)
{
    const EnlightenSceneMapping& mapping = settings.GetSceneMapping();
    FUZZ_CHECK(mapping.IsConsistent());
    const int32_t systems = int32_t(mapping.GetSystems().size());
    for (int32_t system = -1; system <= systems; ++system)
    {
        const EnlightenRendererInformation* renderer = mapping.GetRendererForSystem(system);
        FUZZ_CHECK((renderer != nullptr) == (system >= 0 && system < systems));
        mapping.GetRendererCountForSystem(system);
    }
    for (const EnlightenRendererInformation& renderer : mapping.GetRenderers())
    {
        const int32_t key = renderer.renderer.GetInstanceID();
        FUZZ_CHECK(mapping.FindRenderer(key) != nullptr);
        mapping.GetTerrainInstanceHash(key);
        Vector4f scaleOffset;
        for (const EnlightenSystemInformation& system : mapping.GetSystems())
            mapping.GetChunkScaleOffset(key, system.inputSystemHash, scaleOffset);
    }
    EnlightenSceneMapping merged;
    merged.MergeScene(mapping, 1);
    merged.MergeScene(mapping, 2);
    FUZZ_CHECK(merged.IsConsistent());
    merged.RemoveSceneRange(0);
    FUZZ_CHECK(merged.IsConsistent());
    FUZZ_CHECK(settings.GetLightmapsMode() == 0 || settings.GetLightmapsMode() == 1);
    FUZZ_CHECK(settings.GetOrCreateSharedData().mode != 2);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(LightmapSettings, CheckKept)

// lightmap_settings: mode byte (bit 0 converting reader, bit 1 swapped), then
// stored LightmapSettings: two scenes' mappings merged (four systems, two
// atlases, a 2 x 2 terrain) with two lightmaps for each reader (byte-swapped
// for the swapped ones), empty settings, and a copy whose first renderer
// names a system outside the list.
void SeedLightmapSettings(const std::filesystem::path& folder)
{
    std::vector<uint8_t> described;
    {
        fuzzobjects::TypedObjectHolder<LightmapSettings> settings;
        EnlightenSceneMapping scene;
        for (int32_t i = 0; i < 2; ++i)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = PPtr<Object>::FromInstanceID(2 * (i + 1));
            renderer.systemId = i;
            scene.GetRenderers().push_back(renderer);
            EnlightenSystemInformation system;
            system.rendererIndex = uint32_t(i);
            system.rendererSize = 1;
            system.inputSystemHash = Hash128(uint64_t(i + 1), 0);
            scene.GetSystems().push_back(system);
        }
        scene.GetSystemAtlases().push_back(EnlightenSystemAtlasInformation());
        scene.GetTerrainChunks().push_back({0, 2, 1});
        scene.RebuildLookup();
        settings.object->GetSceneMapping().MergeScene(scene, 1);
        settings.object->GetSceneMapping().MergeScene(scene, 2);
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize_initialized(2);
        settings.object->SetLightmaps(lightmaps);
        described = fuzzobjects::SeedEachReader(folder, "lightmap_settings", "two-scenes", *settings.object);
    }
    {
        fuzzobjects::TypedObjectHolder<LightmapSettings> empty;
        FuzzSeed(folder, "lightmap_settings", "empty", FuzzWith(0, fuzzobjects::Write(*empty.object)));
    }
    std::vector<uint8_t> outside = described;
    outside[4 + 12 + 16] = 9; // the first renderer's systemId, after the count, reference and scale-offset
    FuzzSeed(folder, "lightmap_settings", "renderer-system-outside", FuzzWith(0, outside));
}
FUZZ_SEEDS(SeedLightmapSettings)
