/*
 * Destroys the global ShadingContext on request and counts how often that was done.
 */
#include "Runtime/Shaders/ShaderDeviceData.h"

#include "Runtime/Shaders/ShadingContext.h"

namespace
{
int32_t s_ReleaseCount = 0;
} // namespace

void ReleaseShaderDeviceData()
{
    ShadingContext::DestroyGlobal();
    ++s_ReleaseCount;
}

int32_t GetShaderDeviceDataReleaseCount()
{
    return s_ReleaseCount;
}
