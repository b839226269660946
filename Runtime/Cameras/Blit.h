#pragma once

// The blits in their least form. Each makes the destination render texture
// current (its surfaces created first; the face or slice given, -1 for
// none), binds the source under "_MainTex" of the material, sets up the
// material's pass and draws one full-target quad (DrawBlitQuad). The default
// blit draws with a material of "Hidden/BlitCopy" (made once, hide flags
// 61); without that shader it binds the target only. Every call is reported
// to the blit listener, if one is set (tests read the calls from it).
// Scaling, offsets and the camera-side state come with camera rendering.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

class Material;
class RenderTexture;
class ShadingContext;
class Texture;

struct BlitCall
{
    const Texture* source;
    RenderTexture* destination;
    // Null for the default blit.
    const Material* material;
    int32_t pass;
    int32_t face;
};
typedef void (*BlitListener)(const BlitCall& call);
// Null stops the reports.
void SetBlitListener(BlitListener listener);

// A hidden material (hide flags 61) of the named shader, made once and kept
// by id in `keptID` (so it goes with the objects when the object model
// stops); null without the shader.
Material* GetKeptShaderMaterial(int32_t& keptID, const char* shaderName);

// The default blit of `source` into the whole of `destination`.
void BlitToCurrentTarget(Texture* source, RenderTexture* destination);
// `source` may be null (the material's own textures are drawn). False when
// the destination cannot be created or the pass cannot be set up.
bool BlitWithMaterial(ShadingContext& context, Texture* source, RenderTexture* destination, Material& material,
                      int32_t pass, uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset);
// The same into the target already bound (with the face, slice or mip its
// caller chose), reported with the active render texture as destination.
bool BlitWithMaterialToBoundTarget(ShadingContext& context, Texture* source, Material& material, int32_t pass);
