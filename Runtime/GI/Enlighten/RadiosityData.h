#pragma once

// The precomputed objects of one realtime GI system, loaded from its GI data
// files, and the material buffers the kit needs at run time: the dynamic
// material workspace, the albedo and emissive buffers and the albedo and
// emissive images (width x height RGBA8 texels of the system's output size)
// they are initialised from. Every field is owned; the material buffers are
// made on demand and exist together. Main thread.

#include <cstdint>

#include "Kits/Enlighten/include/EnlightenRecords.h"

struct GITexelRegionMap;
namespace Geo
{
class GeoRGBXTexture;
}

struct RadiosityData
{
    Enlighten::InputWorkspace* m_InputWorkspace = nullptr;                  // "iws"
    void* m_VisibilityData = nullptr;                                       // "vis"
    Enlighten::RadSystemCore* m_RadiosityCore = nullptr;                    // "rsc"
    Enlighten::ClusterAlbedoWorkspaceMaterialData* m_MaterialData = nullptr; // "caw"
    Geo::GeoRGBXTexture* m_RGBXTexture = nullptr;                           // "rgb"
    GITexelRegionMap* m_TexelRegionMap = nullptr;                           // "ecm"
    void* m_AlbedoTextureData = nullptr;
    void* m_EmissiveTextureData = nullptr;
    Enlighten::DynamicMaterialWorkspace* m_DynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* m_AlbedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* m_EmissiveBuffer = nullptr;

    // Makes the five material buffers anew (the images zeroed); false, with
    // nothing allocated, without the core, the material data or the input
    // workspace, and false when any of the five could not be made.
    bool EnsureMaterialBuffers();
    // The output size; false without a core.
    bool GetTextureSize(int32_t& width, int32_t& height) const;
    void ReleaseMaterialBuffers();
    // Frees the loaded objects (input workspace, visibility data, core,
    // material data, RGBX texture, region map), then the material buffers.
    void Release();
};
