#pragma once

// The legacy deferred lighting path of a camera's render loop (deferred
// shading lives in DeferredShading.h).
//
// Legacy deferred lighting (DoLegacyDeferredLoop) is a light pre-pass
// renderer: a base pass writes the normals and specular power of every
// opaque object with a legacy prepass sub-shader into "Deferred NormalsSpec"
// with the camera target's depth and the deferred stencil bits; a light pass
// accumulates the lights through the deferred light pass
// (DeferredLightPass.h) into a "Light Buffer" made on the first light (a
// 16 x 16 "Fake Light Buffer" cleared white in LDR, black in HDR when no
// light was drawn); a final pass
// draws the objects again with their PREPASSFINAL passes reading
// "_LightBuffer". Objects without a prepass sub-shader are handed back for
// forward rendering. The path's textures are built-in temporaries of the
// camera stack being drawn (without one the path draws nothing and hands
// everything back); built-in shaders that are missing or short of passes
// end their step quietly.
//
// Threading: main thread.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/RenderLoops/RenderObjectData.h"

class CullResults;
class Material;
class RenderTexture;
struct GraphicsCaps;
struct RenderLoopContext;
struct VisibleLights;

void DoLegacyDeferredLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                          dynamic_array<RenderObjectData>& remainingObjects, CullResults& results,
                          RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthPrepass);
// Built-in temporary types of the legacy path.
enum : int32_t
{
    kBuiltinRTCameraDepthNormals = 4,
    kBuiltinRTDeferredDepth = 5,
    kBuiltinRTBasePassDepth = 6,
    kBuiltinRTNormalsSpec = 7,
    kBuiltinRTLightBuffer = 8,
};

// Whether the renderer copies the depth buffer into "Deferred Depth":
// Direct3D 11 (2), OpenGL ES 3 (11), 14, OpenGL core (17), Direct3D 12
// (18), Vulkan (21), and Direct3D 9 (1) when it samples depth textures and
// has sampled depth-stencil and raw shadow depth reads.
bool RendererCopiesDeferredDepth(int32_t renderer, const GraphicsCaps& caps);
// The "Deferred Depth" copy of the active depth buffer where the renderer
// makes one (null elsewhere, or when the texture cannot be made); sets
// `depthPrepass` with a copy.
RenderTexture* CopyDeferredDepthTexture(int32_t depthFormat, bool& depthPrepass);
// The legacy path's "Light Buffer" (camera size; the device's default HDR
// format in HDR), made by the light pass on the first light it draws; null
// without a camera stack or when the texture cannot be made.
RenderTexture* MakeLegacyLightBuffer(bool hdr);
// Whether the visible lights' main light is directional and casts shadows
// (its shadows then need the forward objects in the deferred depth).
bool MainLightIsShadowedDirectional(const VisibleLights& lights);
// Draws the depth passes of forward-rendered objects into a deferred path's
// depth: bound as `color` (of `colorTexture`, may be null) over `depth`.
// Without `allObjects` only the objects whose node receives shadows and
// whose shader has a shadow-caster pass (nothing when none is left).
void RenderForwardObjectsIntoDeferredDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                           RenderTexture* colorTexture, RenderSurfaceHandle color,
                                           RenderSurfaceHandle depth, bool allObjects);
// The legacy deferred material (built-in shader setting 2), made on first
// use; null without the shader or when it has fewer than 2 passes.
Material* GetLegacyDeferredMaterial();
// Forgets the kept legacy and depth-normals materials (the engine's
// clean-up).
void ReleaseLegacyDeferredMaterials();
// "Camera DepthNormals" combined by "Hidden/Internal-CombineDepthNormals"
// pass 0 and set as "_CameraDepthNormalsTexture" and
// "_LastCameraDepthNormalsTexture"; null without the shader or the texture.
RenderTexture* RenderDepthNormalsTexture(RenderLoopContext& context);
