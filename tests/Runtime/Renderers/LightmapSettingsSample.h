#pragma once

// The sample realtime GI scene mapping of the lightmap settings' tests and
// their file probe: two systems of one renderer each (renderer ids 0,
// instance hashes 10 and 11, input-system hashes 20 and 21, atlas offsets
// x 0 and 16) in one atlas of 256, probe set 99, and a terrain of 2 x 1
// chunks on the two systems.

#include "Runtime/Renderers/EnlightenSceneMapping.h"

inline void FillSampleSceneMapping(EnlightenSceneMapping& mapping)
{
    for (int32_t i = 0; i < 2; ++i)
    {
        EnlightenRendererInformation renderer;
        renderer.systemId = i;
        renderer.instanceHash = Hash128(uint64_t(10 + i), 0);
        renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f * float(i), 0.0f);
        mapping.GetRenderers().push_back(renderer);
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(i);
        system.rendererSize = 1;
        system.atlasOffsetX = 16 * i;
        system.inputSystemHash = Hash128(uint64_t(20 + i), 0);
        mapping.GetSystems().push_back(system);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 256;
    mapping.GetSystemAtlases().push_back(atlas);
    mapping.GetProbesets().push_back(Hash128(99, 0));
    mapping.GetTerrainChunks().push_back({0, 2, 1});
    mapping.RebuildLookup();
}
