#pragma once

// The meta pass: a realtime GI system's albedo or emission image, drawn on
// the graphics device with the META pass of every renderer's materials,
// each mesh placed by its realtime lightmap UVs into the 0..1 square of a
// temporary render target and read back as RGBA8 texels (alpha 0 where
// nothing was drawn). A material without a META pass is drawn with the
// default material's. The solid pass is followed by a wireframe one, so a
// triangle thinner than a texel still covers texels.
//
// It writes the global shader values "orvex_MetaVertexControl",
// "orvex_MetaFragmentControl", "orvex_OneOverOutputBoost",
// "orvex_MaxOutputValue" and "orvex_UseLinearSpace" and leaves them set;
// the device's render target, matrices, sRGB-write and wireframe states
// are restored.
//
// Threading: main thread (the device and the global shader values).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

class Image;
class Material;
class Object;
class ShaderPass;
class Terrain;
class TerrainModuleInterface;
struct GITexelRegionMap;
struct Hash128;

// Flags of the meta pass: what the image holds and which UVs place it.
enum : uint32_t
{
    kMetaPassAlbedo = 1,
    kMetaPassRealtimeEmission = 2,
    kMetaPassBakedEmission = 4,
    kMetaPassBakedLightmapUVs = 8,
};

// The last pass of the material's active sub-shader whose light mode is
// META, and its index; -1 (pass null) without one or without a shader.
int32_t FindMetaPassIndex(Material* material, ShaderPass** pass);

// Draws every entry's renderer with its materials' META passes into the
// active target (the set-up of RenderMetaPassToImage).
void RenderMetaPass(uint32_t flags, const dynamic_array<MetaPassRendererEntry>& entries, bool emission);

// The entries drawn into a temporary target of the image's size (sRGB for
// albedo, linear for emission) and read back into `image` (ARGB32; with
// `swizzle`, each texel's bytes turned to R, G, B, A). False when no target
// can be had or the read-back fails; the device's state is restored either
// way and the back buffer is the render target again.
bool RenderMetaPassToImage(bool emission, const dynamic_array<MetaPassRendererEntry>& entries, uint32_t flags,
                           Image& image, bool swizzle);

// width x height images of the entries, post-processed (dilation, then
// downsampling; with `postProcess` false copied as they are) into `output`,
// (width >> downsampleCount) x (height >> downsampleCount) RGBA8 texels.
// The albedo image needs a device that is not the null device: without one
// it logs "Error: Global Illumination requires a graphics device to render
// albedo." and answers false.
bool RenderAlbedoImage(int32_t width, int32_t height, const dynamic_array<MetaPassRendererEntry>& entries,
                       uint8_t* output, int32_t downsampleCount, int32_t dilationCount, uint32_t flags,
                       bool postProcess, const GITexelRegionMap* regions);
bool RenderEmissionImage(int32_t width, int32_t height, const dynamic_array<MetaPassRendererEntry>& entries,
                         uint8_t* output, int32_t downsampleCount, int32_t dilationCount, uint32_t flags,
                         bool postProcess, const GITexelRegionMap* regions);

// The realtime GI manager's material image renderer: a system's albedo
// (flags 1) or emission (flags 2) image of width x height texels, as drawn,
// before the manager's own dilation and downsampling.
bool RenderGIMaterialImage(const Hash128& systemGuid, const dynamic_array<MetaPassRendererEntry>& renderers,
                           int32_t width, int32_t height, bool emission, uint8_t* pixels);

// Whether the object is exactly a Terrain, and the active terrain it is.
bool IsExactlyTerrain(const Object& object);
Terrain* FindActiveTerrain(TerrainModuleInterface& module, const Object& object);
