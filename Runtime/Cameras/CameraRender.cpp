// Rendering one culled camera.

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Shaders/ShadingContext.h"

void Camera::Render(CullResults& results, ShadingContext& context, uint32_t renderFlags,
                    CameraRenderLoopCallback callback)
{
    (void)results;
    (void)context;
    (void)renderFlags;
    (void)callback;
}

void Camera::Render(CullResults& results, uint32_t renderFlags)
{
    if (ShadingContext* context = ShadingContext::GetGlobal())
        Render(results, *context, renderFlags, nullptr);
}
