#pragma once

// A scene's lightmap settings in manager slot 27 with one lightmap whose
// colour texture is range-5 encoded (usage mode 2): its decode values are
// (5, 1, 0, 1) in gamma space, where the plain ones are (1, 1, 0, 0). The
// slot is emptied and both objects destroyed on leaving the scope. Also
// reads the decode vectors a shading context holds.

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture2D.h"

class RangeFiveLightmapScene
{
public:
    RangeFiveLightmapScene()
    {
        m_Lightmap = static_cast<Texture2D*>(
            Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Lightmap->SetLightmapFormatApply(2);
        m_Settings = static_cast<LightmapSettings*>(
            Object::Produce(&LightmapSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize_initialized(1);
        lightmaps[0].m_Lightmap = PPtr<Texture2D>(m_Lightmap);
        m_Settings->SetLightmaps(lightmaps);
        SetManagerInContext(kLightmapSettingsSlot, m_Settings);
    }
    ~RangeFiveLightmapScene()
    {
        SetManagerInContext(kLightmapSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
        DestroyAndFreeObject(m_Lightmap);
    }
    RangeFiveLightmapScene(const RangeFiveLightmapScene&) = delete;
    RangeFiveLightmapScene& operator=(const RangeFiveLightmapScene&) = delete;

    static Vector4f Decode() { return Vector4f(5.0f, 1.0f, 0.0f, 1.0f); }
    // The decode vector a context holds ("orvex_Lightmap_HDR" or
    // "orvex_DynamicLightmap_HDR"); -9s when it holds none.
    static Vector4f In(const ShadingContext& context, const char* name = "orvex_Lightmap_HDR")
    {
        const int32_t index = context.values.FindIndex(GetPropertyNameId(name), kShaderPropertyVector);
        return index >= 0 ? context.values.GetVectorByIndex(index) : Vector4f(-9.0f, -9.0f, -9.0f, -9.0f);
    }

private:
    Texture2D* m_Lightmap = nullptr;
    LightmapSettings* m_Settings = nullptr;
};
