#pragma once

// Blits: a texture drawn into a render target through a full-target quad.
// The default blit copies with a hidden material of "Hidden/BlitCopy" (of
// "Hidden/BlitCopyDepth" for a depth source, "Hidden/VR/BlitCopyFromTexArray"
// for a 2D-array source); the materials are made on first use (hide flags 61)
// and kept by id, and a missing shader is reported at every call that needs
// it and looked up again at the next. A material blit runs one pass or all of
// them, with the source as "_MainTex" (scaled and offset), the device's
// matrices set to the full-target orthographic ones and its wireframe off for
// the draw, and everything put back afterwards; an invalid pass draws nothing
// and touches no state. A stereo eye texture as destination draws each eye
// with the device's single-pass mode; a non-stereo destination switches the
// mode off for the blit. The multi-tap blit draws its taps as texture
// coordinate sets. Every call is reported to the blit listener, if one is set
// (tests read the calls from it).
//
// The built-in temporary render textures that the render loops share live in
// a table of 20 entries per camera stack, filled on first use from the
// temporary pool; type 1 always answers the active render texture.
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
// The cached blit materials; null (with the error logged) without their
// shaders.
Material* GetBlitCopyMaterial(bool fromTextureArray);
Material* GetBlitCopyDepthMaterial();
Material* GetConvertTextureMaterial();
// The engine-shutdown clean-up of the start-up registration table: the four
// cached materials are forgotten (not destroyed), so the next use makes them
// again.
void ForgetBlitMaterials(void* userData = nullptr);

// Flags of BlitMaterialPasses: bind the destination; bind the source as
// "_MainTex".
enum : uint32_t
{
    kBlitBindTarget = 0x1,
    kBlitBindMainTex = 0x2,
};

// The default blit of `source` into `destination` (null: the back buffer).
// Without a source, the current camera's target rectangle (or the whole
// destination) is grabbed into the destination.
void BlitToCurrentTarget(Texture* source, RenderTexture* destination);
// `source` may be null (the material's own textures are drawn); pass -1 runs
// every pass. False when nothing could be drawn.
bool BlitWithMaterial(ShadingContext& context, Texture* source, RenderTexture* destination, Material& material,
                      int32_t pass, uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset);
// The common body of the two above.
bool BlitMaterialPasses(ShadingContext& context, Texture* source, RenderTexture* destination, Material& material,
                        int32_t pass, uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset);
// The same into the target already bound (with the face, slice or mip its
// caller chose), reported with the active render texture as destination.
bool BlitWithMaterialToBoundTarget(ShadingContext& context, Texture* source, Material& material, int32_t pass);
// Every pass of the material once, with one texture coordinate set per tap
// (offsets in texels; at most the device's four immediate sets). No taps
// draw nothing.
void BlitMultiTap(ShadingContext& context, Texture* source, RenderTexture* destination, Material& material,
                  int32_t tapCount, const Vector2f* offsets, int32_t face);
// Binds the destination (created first; null or uncreatable: the back
// buffer) as the render target with the target flags and face.
void SetBlitTarget(RenderTexture* destination, uint32_t flags, int32_t face);

// The built-in temporary render textures of one camera stack.
constexpr int32_t kBuiltinRenderTextureCount = 20;
constexpr int32_t kBuiltinRenderTextureActive = 1;
struct BuiltinRenderTextureTable
{
    RenderTexture* entries[kBuiltinRenderTextureCount] = {};
};
// Type 1: the active render texture, never stored. Any other type: the
// table's entry, filled from the temporary pool when empty (a warning and
// null when that fails, so the next call tries again).
RenderTexture* GetBuiltinRenderTexture(BuiltinRenderTextureTable& table, int32_t type, int32_t width, int32_t height,
                                       int32_t depthFormat, int32_t colorFormat, uint32_t flags,
                                       int32_t readWriteMode, int32_t vrUsage, int32_t antiAliasing);
// Hands every entry back to the temporary pool.
void ReleaseBuiltinRenderTextures(BuiltinRenderTextureTable& table);
