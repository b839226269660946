#pragma once

// Whether a shadowed light gets a shadow map in one camera render, and its
// record: SetupShadowMapJob picks the map's size (from the light's share of
// the screen, the quality shift and the device's limits) and format, fills
// the quality and cascade settings of a new ShadowJobData, builds its caster
// render nodes from the light's visible caster lists and schedules
// CullShadowCastersJob (ShadowProjections.h) for the projections. The map
// is drawn later; the render loops read the record's matrices, splits and
// spheres after its fence.
//
// Every size, shift and split read from light or quality data is clamped
// before it sizes a texture or a loop.
//
// Threading: the camera's render thread.

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/RenderLoops/ShadowProjections.h"

class CullResults;
class RenderTexture;
struct QualitySetting;
struct VisibleLightEntry;
struct ShadowedLight;

// The largest map side any light may ask for before the device limits.
inline constexpr int32_t kMaxShadowMapRequest = 1 << 16;

// The light's map, or null (no receivers, no caster node, or no usable
// format). The caller owns the one reference of the result.
ShadowJobData* SetupShadowMapJob(CullResults& cullResults, const VisibleLightEntry& visibleLight,
                                 const MinMaxAABB& receiverBounds);

// The resolution shift, the cascade count and splits, the projection mode
// and the quality values of the record, from the light, the quality level
// and the graphics tier's cascade switch.
void InitShadowJobSettings(ShadowJobData& job, const QualitySetting& quality, bool useCascadedShadowMaps);
// Boundaries 0 and count are near and far; the inner ones lie at the
// quality level's fractions (count 2 or 4) of the shadowed depth.
void CalculateCascadeSplits(const QualitySetting& quality, float fractions[kMaxShadowCascades + 1], int32_t count,
                            float nearDistance, float farDistance, float distances[kMaxShadowCascades + 1]);
// The side of a light's map: the next power of two of the custom
// resolution, else of the light's screen size (cascaded directional lights:
// 3.8 screens), shifted down by the quality, then kept within the light
// type's lower limit and the device's upper limit.
int32_t CalculateShadowMapSize(const ShadowCullingInput& input, int32_t lightType, const Vector2f& screenSize,
                               int32_t resolutionShift, int32_t customResolution);
// The render-texture format of a light type's map on the current device: a
// depth-compared shadow map or a depth texture; for point lights (only on a
// device that renders cube maps) 8-bit RGBA when the device keeps point-light
// distances in it, else the first renderable float format (one 32-bit, two
// 32-bit, one 16-bit channel). -1: none.
int32_t ChooseShadowMapFormat(int32_t lightType, bool pointShadowsNeedRGBA8);

// Whether the active graphics tier draws directional shadows in cascades
// (off without graphics settings).
bool TierUsesCascadedShadowMaps();

// One light's shadow map as rendered in a camera render: the pooled texture
// (for a directional light outside stereo its collected screen-space
// mask), the world-to-shadow matrices, split distances and split spheres.
struct ShadowMapCacheEntry
{
    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    float splitDistances[kMaxShadowCascades + 1] = {};
    Vector4f splitSpheres[kMaxShadowCascades];
    int32_t cascadeCount = 1;
};

// The per-camera map from a light's instance id to its rendered shadow map,
// so that a light's map is drawn once per camera render; the camera empties
// it after rendering (ReleaseShadowMapCache).
struct ShadowMapCache
{
    std::map<int32_t, ShadowMapCacheEntry> entries;
};

// The entry of a light, or null (no cache, or no entry).
const ShadowMapCacheEntry* FindInShadowMapCache(const ShadowMapCache* cache, int32_t lightInstanceID);
// Stores the record under the light; an existing key keeps its entry. A
// refused record (existing key, or no cache) gives its texture back to the
// pool at once, since nothing else would. True when the record was stored.
bool AddToShadowMapCache(ShadowMapCache* cache, const ShadowMapCacheEntry& entry, int32_t lightInstanceID);
// The record of a drawn map: its matrices, splits, spheres and cascades.
ShadowMapCacheEntry MakeShadowMapCacheEntry(const ShadowJobData& job, RenderTexture* texture);
// Gives every entry's texture back to the pool, in key order, and empties
// the map.
void ReleaseShadowMapCache(ShadowMapCache& cache);
