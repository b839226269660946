/*
 * Runs a camera's command buffers for one event, telling the hook first so that it hears the event
 * even when no global shading context exists, and turns built-in render texture indices into the
 * textures they stand for.
 */
#include "Runtime/Cameras/CameraEvents.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
CameraEventHook s_EventHook = nullptr;
}

void SetCameraEventHook(CameraEventHook hook)
{
    s_EventHook = hook;
}

void ExecuteCameraEvent(Camera& camera, int32_t event, RenderNodeQueue& nodes)
{
    if (s_EventHook != nullptr)
        s_EventHook(camera, event);
    if (ShadingContext* context = ShadingContext::GetGlobal())
        camera.GetCommandBuffers().ExecuteEvent(event, kShadowPassMaskAll, *context, nodes);
}

void ExecuteCameraEvent(Camera& camera, int32_t event)
{
    const RenderLoopContext* context = camera.GetRenderLoop().GetContext();
    if (context != nullptr && context->commandBufferNodeQueue != nullptr)
    {
        ExecuteCameraEvent(camera, event, *context->commandBufferNodeQueue);
        return;
    }
    // Without a loop context that has a queue, a local one serves this single call and is gone
    // when it returns.
    RenderNodeQueue nodes(kMemTempAlloc);
    ExecuteCameraEvent(camera, event, nodes);
}

RenderTexture* Camera::GetRenderTextureByIndex(int32_t index) const
{
    if (index == kBuiltinRenderTextureActive)
        return GetActiveRenderTexture(0);
    if (index == kBuiltinRTCameraTarget)
        return m_ActiveTexture;
    // The two indices above need no stack; others are entries of the current stack's temporaries,
    // so no stack or an index out of range gives null.
    const CameraStackState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack == nullptr || index < 0 || index >= kBuiltinRenderTextureCount)
        return nullptr;
    return stack->builtinTemporaries.entries[index];
}
