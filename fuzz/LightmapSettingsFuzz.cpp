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
