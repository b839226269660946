#pragma once

// The legacy deferred lighting path of a camera's render loop (deferred
// shading lives in DeferredShading.h). A least form until its passes come:
// the camera's target is cleared by its clear flags (as the deferred passes
// clear their targets) and every opaque object is handed back to the
// forward-only pass; no depth textures are produced.
//
// Threading: main thread.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/RenderLoops/RenderObjectData.h"

class CullResults;
class RenderTexture;
struct RenderLoopContext;

void DoLegacyDeferredLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                          dynamic_array<RenderObjectData>& remainingObjects, CullResults& results,
                          RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthPrepass);
