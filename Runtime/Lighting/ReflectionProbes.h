#pragma once

// The reflection probes' manager as the render settings reach it: for now
// the default reflection (the texture reflections fall back to, and its
// intensity) that the render settings push whenever its inputs change. The
// per-frame probe table, the realtime updates and the probe queries grow
// here. One instance, made by the render settings' class start-up and freed
// by its clean-up; null outside.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/PPtr.h"

class Texture;

class ReflectionProbes
{
public:
    // Stores the default reflection and rebuilds the frame's probe data.
    void SetDefaultReflection(Texture* texture, float intensity);
    Texture* GetDefaultTexture() const { return m_DefaultTexture.Resolve(); }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    // The frame's probe data (the default block only, while no probe
    // registers).
    void UpdateFrameProbeData() {}
    // The active-scene-changed handler: frees realtime targets marked free
    // (none are kept yet).
    static void OnActiveSceneChanged(int32_t previousScene, int32_t nextScene);

private:
    PPtr<Texture> m_DefaultTexture;
    float m_DefaultIntensity = 1.0f;
};

// The count of cube probe renders in progress (0 when none): raised around
// each cube probe render; the skybox leaves out the sun's colour while it is
// not 0.
int32_t GetCubeProbeRenderCount();
void BeginCubeProbeRender();
void EndCubeProbeRender();

ReflectionProbes* GetReflectionProbes();
void CreateReflectionProbes();
void DestroyReflectionProbes();
