#pragma once

// The lightmap state shared between the lightmap settings (its owner) and
// the code that draws a frame with it: a reference-counted record that is
// never changed while shared. A writer first calls UnshareLightmapData,
// which swaps a shared record for a private copy; a frame-long holder takes
// a reference with AcquireLightmapData and releases it after the frame.
//
// Also the realtime lightmap decode values and the texture id a missing
// lightmap binds (the built-in black texture's).
//
// Threading: the count is atomic; the contents are written on the main
// thread only, after unsharing.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;

// The device textures of one lightmap.
struct LightmapDataEntry
{
    TextureID color = 0;
    TextureID directional = 0;
    TextureID shadowMask = 0;
};

struct SharedLightmapData
{
    std::atomic<int32_t> refCount{1};
    int32_t mode = 1;
    // 0 non-directional, 1 directional.
    int32_t lightmapsMode = 1;
    // 1 when some lightmap's shadow mask resolved to a texture.
    uint8_t flags = 0;
    dynamic_array<LightmapDataEntry> lightmaps;
    dynamic_array<LightmapDataEntry> realtimeLightmaps;
};

// A record of the defaults with one reference.
SharedLightmapData* CreateSharedLightmapData();
// One more reference (null stays null).
SharedLightmapData* AcquireLightmapData(SharedLightmapData* record);
// Drops one reference; the last destroys the record.
void ReleaseLightmapData(SharedLightmapData* record);
// A record held elsewhere too becomes a private copy (the old one released);
// nothing for a record of one reference or none.
void UnshareLightmapData(SharedLightmapData*& record);

// x: 1 when realtime lightmaps come in `realtimeOutputFormat` 22 (RGB9e5),
// else 5; y: 1 in linear colour space, else 1 / 2.2; z = w = 0.
Vector4f GetDynamicLightmapDecodeValues(int32_t realtimeOutputFormat);
// The texture's device id, or the built-in black texture's without one.
TextureID GetTextureIDOrBlack(const Texture* texture);
