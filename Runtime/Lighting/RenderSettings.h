#pragma once

// The scene's render settings in their least form until the settings object
// comes: what the camera render and the render loop read of them, the skybox
// material (held by reference, so a destroyed material reads as none) and the
// fog flag.
//
// Threading: main thread.

#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/Material.h"

class RenderSettings
{
public:
    Material* GetSkyboxMaterial() const { return m_SkyboxMaterial.Resolve(); }
    void SetSkyboxMaterial(Material* material) { m_SkyboxMaterial = material; }
    bool GetFogEnabled() const { return m_Fog; }
    void SetFogEnabled(bool enabled) { m_Fog = enabled; }

private:
    PPtr<Material> m_SkyboxMaterial;
    bool m_Fog = false;
};

RenderSettings& GetRenderSettings();
