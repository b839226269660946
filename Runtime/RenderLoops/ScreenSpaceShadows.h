#pragma once

// The screen-space shadow mask of a directional light with cascades: a
// full-screen pass of the collector material (made once from the graphics
// settings' screen-space shadows shader) reads the camera depth, finds each
// pixel's cascade, samples the light's shadow map (hard, or with a 5 x 5
// filter) and writes the shadow term into a pooled "Screenspace ShadowMap"
// texture, which the lighting passes then sample (SHADOWS_SCREEN). The
// cascade values the collector reads are set by the render loop before.
//
// The collector's passes are chosen by their "ShadowmapFilter" tag
// ("PCF_5x5", "PCF_5x5_FORCE_INV_PROJECTION_IN_PS",
// "HardShadow_FORCE_INV_PROJECTION_IN_PS"); pass 0 when no tagged pass
// applies. A collector without passes draws nothing.
//
// The quad's vertices carry the screen position (texture coordinate 0),
// the view-space ray from the eye to the far plane at that corner (1) and,
// in single-pass stereo modes 2 and 3, the second eye's ray (2).
//
// Threading: the render thread, inside a render loop's light pass.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

class Camera;
class GfxDevice;
class Material;
class RenderTexture;
class Shader;
class ShadingContext;
struct LightRenderData;

// The collector material, made on first use from built-in shader setting 3;
// null when that setting has no shader.
Material* GetScreenSpaceShadowCollector();
// Forgets the kept collector (the engine's clean-up), so the next use makes
// it again.
void ReleaseScreenSpaceShadowCollector();

// Whether directional shadows of a forward camera go through the screen-space
// mask, which reads the camera's depth texture: the device renders shadows
// and the graphics settings name a collector shader.
bool ScreenSpaceShadowsAvailable();

// The 5 x 5 filter: soft shadows (type 2), a device that allows them at
// shader level 30 or more, a quality level with soft shadows and a shadow
// distance.
bool UseScreenSpaceShadowFilter(int32_t shadowType);
// The camera's projection is its own and not affine: the collector then
// inverts it per pixel.
bool NeedsInverseProjectionInCollector(const Camera& camera);
// The collector pass for the filter choice (the rule above).
int32_t ChooseScreenSpaceShadowPass(const Shader& shader, bool pcf, bool forceInverseProjection);

// The mask texture (the caller binds and releases it) or null. The shadow
// map is released here unless the camera renders stereo.
RenderTexture* RenderScreenSpaceShadows(Camera& camera, const LightRenderData& light, RenderTexture* shadowMap,
                                        int32_t shadowType, int32_t projectionMode, ShadingContext& context,
                                        uint32_t renderFlags);

// The four corner rays, in the order (0, 0), (1, 0), (1, 1), (0, 1) of the
// screen, of one eye (mono: eye 0), each with z = the projection far.
void CalculateScreenSpaceShadowRays(const Camera& camera, int32_t eye, bool stereo, Vector3f rays[4]);
// Draws the collector quad (two half-width quads for side-by-side stereo)
// with the applied pass's vertex channels.
void DrawScreenSpaceShadowQuad(GfxDevice& device, const Camera& camera, int32_t passChannels);
