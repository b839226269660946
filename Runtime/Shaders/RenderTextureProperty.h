#pragma once

// Stores a render texture under a shader property of a shading context's
// global values: its sampled texture (the resolved colour when
// multisampled, the depth texture of a depth-only one), its texel size (the height's sign carries its vertical
// orientation) and the scale-offset companion at scale 1, 1 and offset 0, 0.
//
// Threading: the thread that owns the context.

#include <cstdint>

class RenderTexture;
class ShaderPropertySheet;
class ShadingContext;

// The same into any sheet (a prepared grab's).
void SetRenderTextureShaderProperty(const RenderTexture& texture, int32_t name, ShaderPropertySheet& sheet);
void SetRenderTextureGlobalShaderProperty(const RenderTexture& texture, int32_t name, ShadingContext& context);
