#include "Runtime/Lighting/ReflectionProbes.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Texture.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
int32_t s_CubeProbeRenders = 0;
} // namespace

int32_t GetCubeProbeRenderCount()
{
    return s_CubeProbeRenders;
}

void BeginCubeProbeRender()
{
    ++s_CubeProbeRenders;
}

void EndCubeProbeRender()
{
    if (s_CubeProbeRenders > 0)
        --s_CubeProbeRenders;
}

void ReflectionProbes::SetDefaultReflection(Texture* texture, float intensity)
{
    m_DefaultTexture = PPtr<Texture>(texture);
    m_DefaultIntensity = intensity;
    UpdateFrameProbeData();
}

void ReflectionProbes::OnActiveSceneChanged(int32_t, int32_t) {}

ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}

void CreateReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = ORVEX_NEW(ReflectionProbes, kMemRenderer);
}

void DestroyReflectionProbes()
{
    ORVEX_DELETE(s_ReflectionProbes, kMemRenderer);
    s_ReflectionProbes = nullptr;
}
