#pragma once

// The motion-vector pass and the depth-texture step of a camera's render
// loop. Least forms until depth textures and motion vectors come: both draw
// nothing.
//
// The replacement sub-shader choice every replacement-shader render uses
// lives here too.
//
// Threading: main thread; the sub-shader choice only reads.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/RenderLoops/RenderObjectData.h"

class MaterialSharedData;
class RenderTexture;
class Shader;
class ShadingContext;
struct RenderLoopContext;
struct ShaderReplacement;

void RenderMotionVectors(RenderLoopContext& context);
// Adds `objects` to the depth textures a deferred path produced.
void RenderDepthTextures(RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                         const dynamic_array<RenderObjectData>& objects, bool depthTextureIsTarget, bool skipDepth,
                         bool noClearFlags, ShadingContext& shadingContext, RenderLoopContext& context);

// The sub-shader of the replacement shader that draws a material, or -1 when
// none does (the object is left out of the replacement render). Without a
// replacement shader: the material shader's active sub-shader. The value of
// the replacement's tag comes from the material's own tags, else from the
// active sub-shader of the material's shader.
int32_t GetReplacementSubShaderIndex(const Shader* shader, const ShaderReplacement& replacement,
                                     const MaterialSharedData* material);
// The same for a known tag value (0 or less: none): tag ids below 1 pick
// the first sub-shader; otherwise the first sub-shader of the replacement
// whose tag has that value, or -1.
int32_t GetReplacementSubShaderIndexForTag(const Shader* shader, const Shader& replacementShader, int32_t tag,
                                           int32_t tagValue);
