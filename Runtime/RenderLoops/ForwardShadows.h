#pragma once

// Shadow keywords and constants shared by the lighting passes, and the
// forward pass's per-light shadow set-up (the ForwardShaderRenderLoop
// operations SetupShadowedLight, CollectScreenSpaceShadows and
// SetShadowConstants, declared with the loop in ForwardRendering.h).
//
// Per shadowed light of a forward pass the set-up takes the map from the
// camera's shadow-map cache or draws it (RenderShadowMaps), and for a
// cascaded directional light collects the screen-space mask
// (RenderScreenSpaceShadows) that the receivers then sample instead of the
// map. Every map drawn here goes into the camera's cache; without a cache
// (or when the light already has an entry) the pass keeps the texture and
// gives it back to the pool when it ends, after its draws.
//
// Threading: the camera's render thread.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class RenderTexture;
class ShadingContext;
struct RenderLoopContext;
struct ShadowJobData;

// Shadow types of a light's shadow settings.
enum : int32_t
{
    kShadowTypeNone = 0,
    kShadowTypeHard = 1,
    kShadowTypeSoft = 2,
};

// "SHADOWS_SOFT" for soft shadows with `soft` allowed; "SHADOWS_SPLIT_SPHERES"
// for a shadowed directional light under projection 1 (stable fit); exactly
// one of "SHADOWS_SCREEN" (screen-space), "SHADOWS_CUBE" (point light) or
// "SHADOWS_DEPTH".
void SetShadowKeywords(ShadingContext& context, int32_t lightType, int32_t shadowType, int32_t shadowProjection,
                       bool screenSpace, bool soft);
// Turns off every keyword SetShadowKeywords turns on and
// "SHADOWS_SINGLE_CASCADE".
void ClearShadowKeywords(ShadingContext& context);
// The cascade values of a directional light: world-to-shadow matrices 1..3,
// the near and far split distances, the split spheres with their squared
// radii, the cascade scales (1, s1, s2, s3) with si the length of matrix 0's
// first column over matrix i's, and "SHADOWS_SINGLE_CASCADE" below two
// cascades.
void SetCascadedShadowConstants(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splits[5],
                                const Vector4f splitSpheres[4], ShadingContext& context);
// (1, s1, s2, s3): si = (|first column of matrix 0| + 1e-6) / (|first column
// of matrix i| + 1e-6).
Vector4f CalculateCascadeScales(const Matrix4x4f* worldToShadow);
// A vector value of the lighting passes: built-in names go to the device's
// values, the others to the context's sheet.
void SetShaderVector(ShadingContext& context, int32_t name, const Vector4f& value);
// Soft shadows: the device allows them (every device of this build does),
// the quality level's shadows are at least 2 and its shadow distance above 0.
bool AreSoftShadowsAllowed(int32_t qualityShadows, float shadowDistance);
// The same for the current quality level (false without quality settings).
bool AreSoftShadowsAllowedForCurrentQuality();
// RenderShadowMaps of `job` for the camera of `context`. A stereo camera
// renders each eye with that eye's matrices, but one map serves both eyes:
// for the call, the camera and the device take the view and projection the
// camera was culled with (the context's cullingParameters), and the
// camera's own come back afterwards. Outside stereo RenderShadowMaps alone.
RenderTexture* RenderShadowMapsForCamera(const RenderLoopContext& context, ShadowJobData& job, ShadingContext& shading,
                                         uint32_t renderFlags);
