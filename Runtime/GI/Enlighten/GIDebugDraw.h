#pragma once

// The drawing of the realtime GI debug view over a camera's picture: the
// selected renderer's world box in wire lines, one GI texture in a framed
// rectangle at the bottom-left corner of the screen (point or bilinear, as
// the caller set its filter), and the renderer's lightmap UV layout drawn in
// wire lines over that rectangle.
//
// The three debug materials ("Hidden/GIDebug/TextureUV", "Unlit/Color",
// "Hidden/GIDebug/UV1sAsPositions") are made on first use (hide flags 61)
// and made again when the object world dropped them; a shader that cannot
// be found leaves its material out and skips what needs it. The screen is
// the shell's screen size (the device's viewport without the shell).
//
// Threading: main thread (device and global shader state).

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"

class GfxDevice;
class Object;
class Renderer;
class Texture2D;
struct AABB;

// Where the overlay's texture and its frame go, in device pixels.
struct GIDebugOverlayLayout
{
    Rectf inner;
    Rectf outer;
};

// With a positive scale the texture fills the screen less the border and
// margin on each side (scaled, its aspect kept, bounded by the height);
// otherwise it keeps its own size. `screenX` is the screen rectangle's x.
GIDebugOverlayLayout LayoutGIDebugOverlay(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
                                          int32_t screenHeight, int32_t screenX, float scale, int32_t border = 1,
                                          int32_t margin = 4);

// What the texture drawing tells its shader for a texture type.
struct GITextureDecode
{
    Vector4f decodeHDR;
    float convertToLinearSpace = 0.0f;
    float staticUV1 = 0.0f;
};
GITextureDecode GetGITextureDecode(int32_t textureType);

// The wire colour of the bounds and the UV layout.
Vector4f GetGIDebugWireColor();
// White under a positive scale, else orange.
Vector4f GetGIDebugBackgroundColor(float scale);

// The whole drawing for one renderer (a MeshRenderer or a terrain); nothing
// without a renderer, a texture or a device on the calling thread. The debug update passes a scale of 1.
void DrawGIDebugForRenderer(Object* renderer, Texture2D* texture, int32_t textureType, float scale);
// The box widened by 1 % of its extent, in world space.
void DrawGIDebugBounds(const AABB& box);
// Lines (24 vertices): the minimum-y face, the maximum-y face, the four
// vertical edges.
void DrawWireBox(GfxDevice& device, const AABB& box, uint32_t channels = 0);
// The framed texture, then (scale positive, renderer given, texture drawn)
// the renderer's UV layout; the device's viewport and matrices are put back.
void DrawGIDebugOverlay(Texture2D& texture, bool realtime, Object* renderer, int32_t textureType, float scale);
// False when a pass could not be set up (the frame or the texture then is
// not drawn).
bool DrawGITextureOverlay(GfxDevice& device, Texture2D& texture, float scale, const Vector4f& background,
                          int32_t textureType);
// The texture pass with the type's decode values; the pass's vertex
// channels, or -1 when it could not be set up.
int32_t SetTextureUVMaterialPass(Texture2D& texture, int32_t textureType, const Vector4f& lightmapST);
// Both built-in lightmap scale-offsets of the device's per-draw values.
void SetDebugLightmapScaleOffset(GfxDevice& device, const Vector4f& scaleOffset);
// One quad over (0, 0) .. (1, 1) with matching texture coordinates.
void DrawScreenQuad(GfxDevice& device, uint32_t channels);
void DrawRendererUVWireframe(Renderer& renderer, bool realtime);
void DrawTerrainUVWireframe(Object& terrain, bool realtime);
