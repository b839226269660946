#pragma once

// A light's built-in shader values and keywords, set before a pass lit by
// it is drawn: the colour, position or direction, the world-to-light matrix,
// the cookie or falloff texture ("_LightTexture0" on the pass's sheet), the
// light-type keywords, the four per-vertex lights of a forward base pass,
// the eight legacy vertex lights of a vertex-lit pass and the scissor
// rectangle around a light's screen area.
//
// Textures come as snapshots: the light's (or its visible entry's) cookie,
// and the two defaults the render loop prepares per camera (the render
// settings' spot cookie and the built-in attenuation texture).
//
// Threading: on the thread that records the pass; writes that thread's
// device values and the given context only.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class GfxDevice;
class Light;
class ShadingContext;
struct ForwardLightsBlock;
struct GpuLightData;
struct LightRenderData;
struct Rectf;
struct ShaderKeywordBits;
struct TextureBindingInfo;

// "_LightColor0" (shader colour x multiplier) and "_LightTexture0" (spot:
// cookie or the spot default; directional: the cookie, else untouched;
// point: cookie or the falloff default; area: untouched).
void SetupLightShaderValues(const LightRenderData& light, float multiplier, ShadingContext& context,
                            const TextureBindingInfo& cookie, const TextureBindingInfo& defaultSpotCookie,
                            const TextureBindingInfo& defaultFalloff);
// The light's texture-space matrix; `out` is left as it is for area lights
// and directional lights without a cookie.
void CalculateWorldToLightMatrix(const LightRenderData& light, Matrix4x4f& out);
// "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE".
void SetLightTypeKeywords(const LightRenderData& light, ShaderKeywordBits& keywords);
// A forward add pass's light: "_WorldSpaceLightPos0", "orvex_WorldToLight",
// the type keywords, then SetupLightShaderValues.
void SetupLightPassValues(const LightRenderData& light, float multiplier, ShadingContext& context,
                          const TextureBindingInfo& cookie, const TextureBindingInfo& defaultSpotCookie,
                          const TextureBindingInfo& defaultFalloff);
// The block's vertex lights (with "VERTEXLIGHT_ON"; none leaves the previous
// values and clears it) and main light of a forward base pass.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShadingContext& context,
                            const TextureBindingInfo& defaultSpotCookie, const TextureBindingInfo& defaultFalloff);
// Up to eight legacy vertex lights in view space; a count outside 0..8 is
// clamped.
void SetupLegacyVertexLights(int32_t count, const GpuLightData* lights, ShaderKeywordBits& keywords);
void SetupLegacyVertexLightsForObject(const ForwardLightsBlock& block, ShaderKeywordBits& keywords);
// "glstate_lightmodel_ambient" from the render settings, then the records of
// the given lights (null entries skipped, at most eight).
void SetupLegacyVertexLightsForLights(const Light* const* lights, int32_t count, ShaderKeywordBits& keywords);
// The device scissor around a light's screen rectangle (fractions of the
// viewport): the current eye's with `stereo`, else eye 0's, in the viewport
// (offset by its origin unless `noOrigin`), rounded to whole pixels.
void SetLightScissorRect(const Vector4f screenRects[2], bool stereo, const Rectf& viewport, bool noOrigin,
                         GfxDevice& device);
void SetScissorEnabled(bool enable, const Rectf& rect, GfxDevice& device);
