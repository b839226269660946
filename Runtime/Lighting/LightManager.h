#pragma once

// The light manager and the visible-light search in their least form: no
// light is listed and the search finds nothing, so culling makes an empty
// visible-light record. The global light list comes with the lighting
// module.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Light;
struct CullingSceneParams;

// The light culling jobs' record of one culling: the bounded lights, their
// bounding spheres and screen rectangles (two per light in stereo), and two
// index arrays, all in one block of temporary job memory.
struct LightCullingJobRecord
{
    void* block = nullptr;
    const Light** boundedLights = nullptr;
    Vector4f* spheres = nullptr;
    Rectf* screenRects = nullptr;
    int32_t* arrays[2] = {nullptr, nullptr};
    int32_t lightCount = 0;
};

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
