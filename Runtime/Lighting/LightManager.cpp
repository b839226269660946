#include "Runtime/Lighting/LightManager.h"

LightManager& GetLightManager()
{
    static LightManager s_Manager;
    return s_Manager;
}

void FindVisibleLights(const CullingSceneParams&, LightCullingJobRecord&, dynamic_array<uint8_t>& localLightShadowFlags,
                       int32_t& directCount, int32_t& boundedCount)
{
    localLightShadowFlags.clear();
    directCount = 0;
    boundedCount = 0;
}
