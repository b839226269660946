#pragma once

// What the realtime GI step takes from the scene's lights: which lights
// count (enabled, active, not assets, lit, in the mask), the state hash of
// a light's GI-relevant values (its key's seed), the direction and spot
// cone handed to the kit, the falloff table point and spot lights carry,
// and the exact-type look-ups by instance id (nothing is loaded).
//
// Threading: main thread.

#include <cstdint>

#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"

class Light;
class MeshRenderer;
struct LightRenderData;

// The lightmapping bit of realtime lights.
const int32_t kGIRealtimeLightMask = 0x10000;
const int32_t kLightFalloffTableSize = 16;

// Appends the listed lights that count and match the mask; answers how many.
int32_t CollectGILights(dynamic_array<Light*>& lights, int32_t mask);
// Type, the matrix quantised to thousandths (a directional light's
// translation dropped), range, spot angle, colour, intensity, bounce,
// shadow type, colour temperature and the graphics settings' two light
// switches, chained.
void ComputeLightStateHash(Hash128& hash, const Light& light);
// The key the kit knows the light by: its lightmapping mask seeded with the
// state hash.
Hash128 ComputeGILightKey(const Light& light);
// The world direction with w 0; zero for a point light.
Geo::v128 GetGILightDirection(const LightRenderData& data);
// With the graphics settings' linear intensity the final colour times the
// bounce intensity; else the colour made linear per channel (alpha kept)
// times intensity and bounce.
Geo::v128 GetGILightColour(const LightRenderData& data);
// Radians; 0 for every light but a spot light.
float GetSpotOuterAngle(const LightRenderData& data);
float GetSpotInnerAngle(const LightRenderData& data);
// Entries 2..14 of the falloff table (index 2 first).
extern const float kLightFalloffSamples[13];
// Fills a table of kLightFalloffTableSize floats.
void FillLightFalloffTable(float* table);

// The live object of the id when its class is exactly the one asked for.
Light* FindLightByID(int32_t instanceID);
MeshRenderer* FindMeshRendererByID(int32_t instanceID);
