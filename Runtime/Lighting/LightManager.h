#pragma once

// The light manager and the visible-light search in their least form: no
// light is listed and the search finds nothing, so culling makes an empty
// visible-light record. The global light list comes with the lighting
// module.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

struct CullingSceneParams;
struct LightCullingJobRecord;

class LightManager
{
public:
    int32_t GetLightCount() const { return 0; }
};

LightManager& GetLightManager();

// Sorts the lights that pass the search's tests into the record's direct
// and bounded lists and writes each bounded light's shadow flag; answers the
// direct and bounded counts.
void FindVisibleLights(const CullingSceneParams& params, LightCullingJobRecord& record,
                       dynamic_array<uint8_t>& localLightShadowFlags, int32_t& directCount, int32_t& boundedCount);
