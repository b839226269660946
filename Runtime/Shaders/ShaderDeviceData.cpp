#include "Runtime/Shaders/ShaderDeviceData.h"

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
int32_t s_ReleaseCount = 0;
bool s_GraphicsJobs = false;
} // namespace

void ReleaseShaderDeviceData()
{
    ++s_ReleaseCount;
}

int32_t GetShaderDeviceDataReleaseCount()
{
    return s_ReleaseCount;
}

void SetShadingContextGraphicsJobs(bool enabled)
{
    s_GraphicsJobs = enabled;
}

bool GetShadingContextGraphicsJobs()
{
    return s_GraphicsJobs;
}

void InstallShaderDeviceHooks()
{
    GfxDeviceHooks hooks = {};
    hooks.releaseShaderDeviceData = &ReleaseShaderDeviceData;
    hooks.shadingContextGraphicsJobs = &GetShadingContextGraphicsJobs;
    hooks.internShaderPropertyName = &InternShaderPropertyName;
    SetGfxDeviceHooks(&hooks);
}
