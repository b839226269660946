/*
 * Fills one GfxDeviceHooks table with the shader library's functions and hands it to the device
 * layer.
 */
#include "Runtime/Shaders/ShadersWiring.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
bool GlobalGraphicsJobs()
{
    const ShadingContext* context = ShadingContext::GetGlobal();
    return context != nullptr && context->graphicsJobs;
}

const char* PropertyNameText(int32_t id)
{
    // An invalid identifier or the "<noninit>" placeholder gives null, so callers never take the
    // placeholder for a property name.
    FastPropertyName name;
    name.index = id;
    const char* text = name.GetName();
    return name.IsValid() && std::strcmp(text, "<noninit>") != 0 ? text : nullptr;
}
} // namespace

void InstallShadersWiring()
{
    // Zeroed first, so entries not set below are null, which users such as the warm-up test for.
    GfxDeviceHooks hooks = {};
    hooks.releaseShaderDeviceData = &ReleaseShaderDeviceData;
    hooks.shadingContextGraphicsJobs = &GlobalGraphicsJobs;
    hooks.internShaderPropertyName = &InternShaderPropertyName;
    hooks.shaderPropertyNameText = &PropertyNameText;
    SetGfxDeviceHooks(&hooks);
}
