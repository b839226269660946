/*
 * Makes and frees the run-time material buffers of one GI system and tears down its loaded
 * objects. The three kit objects are sized and built by the kit from the material data or the
 * input workspace, while the two images take their size from the radiosity core. The loaded
 * objects therefore have to be in place before the buffers are made.
 */
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <cstring>

#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"

namespace
{
// Builds an object in kit memory of the size the kit asks for (16-byte
// aligned); the memory goes back when the kit refuses to build.
template<class Object, class Source>
Object* Build(uint32_t size, const char* label, const Source* source, Object* (*create)(const Source*, void*))
{
    // A size of 0 counts as failure, so create never runs without memory.
    void* memory = size > 0 ? GEO_ALIGNED_MALLOC(size, 16, label) : nullptr;
    if (memory == nullptr)
        return nullptr;
    Object* object = create(source, memory);
    if (object == nullptr)
        GEO_ALIGNED_FREE(memory, label);
    return object;
}
} // namespace

bool RadiosityData::EnsureMaterialBuffers()
{
    if (m_RadiosityCore == nullptr || m_MaterialData == nullptr || m_InputWorkspace == nullptr)
        return false;
    // The old buffers go first, since the assignments below overwrite their pointers.
    ReleaseMaterialBuffers();
    m_DynamicMaterialWorkspace = Build(Enlighten::CalcDynamicMaterialWorkspaceSize(m_MaterialData),
                                       "dynamicMaterialWorkspace", m_MaterialData,
                                       &Enlighten::CreateDynamicMaterialWorkspace);
    m_AlbedoBuffer = Build(Enlighten::CalcAlbedoBufferSize(m_InputWorkspace), "albedoBuffer", m_InputWorkspace,
                           &Enlighten::CreateAlbedoBuffer);
    m_EmissiveBuffer = Build(Enlighten::CalcEmissiveBufferSize(m_InputWorkspace), "emissiveBuffer", m_InputWorkspace,
                             &Enlighten::CreateEmissiveBuffer);
    int32_t width = 0;
    int32_t height = 0;
    if (GetTextureSize(width, height) && width > 0 && height > 0)
    {
        // Four bytes a texel, multiplied as size_t so that large sizes do not overflow int32_t: 64
        // x 32 gives 8192 bytes for each image.
        const size_t bytes = size_t(width) * size_t(height) * 4;
        m_AlbedoTextureData = GEO_ALIGNED_MALLOC(bytes, 16, "albedoTextureData");
        m_EmissiveTextureData = GEO_ALIGNED_MALLOC(bytes, 16, "emissiveTextureData");
        // Fresh memory holds arbitrary bytes; zeroing makes the images start out black with zero
        // alpha.
        if (m_AlbedoTextureData != nullptr)
            std::memset(m_AlbedoTextureData, 0, bytes);
        if (m_EmissiveTextureData != nullptr)
            std::memset(m_EmissiveTextureData, 0, bytes);
    }
    // On a partial failure the buffers that were made stay in their fields, until
    // ReleaseMaterialBuffers or the next call here frees them.
    return m_DynamicMaterialWorkspace != nullptr && m_AlbedoBuffer != nullptr && m_EmissiveBuffer != nullptr &&
           m_AlbedoTextureData != nullptr && m_EmissiveTextureData != nullptr;
}

bool RadiosityData::GetTextureSize(int32_t& width, int32_t& height) const
{
    return m_RadiosityCore != nullptr && Enlighten::GetTextureSize(m_RadiosityCore, 1, &width, &height);
}

void RadiosityData::ReleaseMaterialBuffers()
{
    // A create call builds its object at the start of the memory it is given.
    GEO_ALIGNED_FREE(m_DynamicMaterialWorkspace, "dynamicMaterialWorkspace");
    GEO_ALIGNED_FREE(m_AlbedoBuffer, "albedoBuffer");
    GEO_ALIGNED_FREE(m_EmissiveBuffer, "emissiveBuffer");
    GEO_ALIGNED_FREE(m_AlbedoTextureData, "albedoTextureData");
    GEO_ALIGNED_FREE(m_EmissiveTextureData, "emissiveTextureData");
    // Cleared so that a second release, or the one at the start of EnsureMaterialBuffers, does not
    // free the same memory again.
    m_DynamicMaterialWorkspace = nullptr;
    m_AlbedoBuffer = nullptr;
    m_EmissiveBuffer = nullptr;
    m_AlbedoTextureData = nullptr;
    m_EmissiveTextureData = nullptr;
}

void RadiosityData::Release()
{
    FreeInputWorkspace(&m_InputWorkspace);
    FreeVisibilityData(&m_VisibilityData);
    FreeRadSystemCore(&m_RadiosityCore);
    FreeClusterAlbedoWorkspaceMaterialData(&m_MaterialData);
    if (m_RGBXTexture != nullptr)
        m_RGBXTexture->Release();
    m_RGBXTexture = nullptr;
    GITexelRegionMap::Release(m_TexelRegionMap);
    m_TexelRegionMap = nullptr;
    ReleaseMaterialBuffers();
}
