#pragma once

// The motion-vector pass and the depth-texture step of a camera's render
// loop. Least forms until depth textures and motion vectors come: both draw
// nothing.
//
// Threading: main thread.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/RenderLoops/RenderObjectData.h"

class RenderTexture;
class ShadingContext;
struct RenderLoopContext;

void RenderMotionVectors(RenderLoopContext& context);
// Adds `objects` to the depth textures a deferred path produced.
void RenderDepthTextures(RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                         const dynamic_array<RenderObjectData>& objects, bool depthTextureIsTarget, bool skipDepth,
                         bool noClearFlags, ShadingContext& shadingContext, RenderLoopContext& context);
