#include "Runtime/RenderLoops/DeferredRendering.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/RenderLoops/RenderLoop.h"

namespace
{
void HandEverythingBack(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                        dynamic_array<RenderObjectData>& remainingObjects, RenderTexture*& depthTexture,
                        RenderTexture*& depthNormalsTexture, bool& depthPrepass)
{
    context.camera->Clear();
    for (const RenderObjectData& object : objects)
        remainingObjects.push_back(object);
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthPrepass = false;
}
} // namespace

void DoLegacyDeferredLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                          dynamic_array<RenderObjectData>& remainingObjects, CullResults&,
                          RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthPrepass)
{
    HandEverythingBack(context, objects, remainingObjects, depthTexture, depthNormalsTexture, depthPrepass);
}
