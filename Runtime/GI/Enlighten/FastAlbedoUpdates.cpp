/*
 * Makes one material's emission dynamic in a system's Enlighten workspace, gives it a colour and
 * then refills the system's emissive buffer. The radiosity record supplies the material data, the
 * workspace, the emissive texture and the buffer, and a missing buffer is asked for first. The kit
 * steps build on each other through the workspace, so the colour has to be set before the buffer
 * is filled from the texture.
 */
#include "Runtime/GI/Enlighten/FastAlbedoUpdates.h"

#include <cstring>

#include "Kits/Enlighten/include/EnlightenRecords.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

bool SetSystemEmissiveColour(const Hash128& materialId, RadiosityData* record, const ColorRGBAf& colour)
{
    if (record == nullptr)
        return false;
    // m_MaterialData is not part of this test because EnsureMaterialBuffers is called only for the
    // three buffers. Its outcome is judged by the full test that follows.
    if (record->m_DynamicMaterialWorkspace == nullptr || record->m_EmissiveTextureData == nullptr ||
        record->m_EmissiveBuffer == nullptr)
        record->EnsureMaterialBuffers();
    if (record->m_MaterialData == nullptr || record->m_DynamicMaterialWorkspace == nullptr ||
        record->m_EmissiveTextureData == nullptr || record->m_EmissiveBuffer == nullptr)
        return false;

    Enlighten::ColourRGBA linear;
    linear.r = GammaToLinearSpace(colour.r);
    linear.g = GammaToLinearSpace(colour.g);
    linear.b = GammaToLinearSpace(colour.b);
    linear.a = colour.a;

    Geo::GeoGuid material;
    std::memcpy(&material, materialId.hashData.bytes, sizeof(material));
    const Geo::GeoGuid none;
    // Both kit calls share this one scratch block, sized from the material data. A size of zero is
    // raised to 16, so the request is never for zero bytes.
    const uint32_t scratchBytes = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(record->m_MaterialData);
    void* scratch = GEO_ALIGNED_MALLOC(scratchBytes > 0 ? scratchBytes : 16, 16,
                                       "Enlighten::CalcMaterialGuidsLookupWorkspaceSize (radData->materialData) 16");
    bool ok = Enlighten::InitialiseMaterialEmissiveAsDynamic(record->m_DynamicMaterialWorkspace,
                                                             record->m_MaterialData, material, none, none, scratch);
    // The &= does not short-circuit: the colour is set even when the first call refused, and both
    // outcomes reach the single free below.
    ok &= Enlighten::SetMaterialEmissiveColour(record->m_DynamicMaterialWorkspace, record->m_MaterialData, material,
                                               none, none, linear, scratch);
    GEO_ALIGNED_FREE(scratch, "emissiveWorkspaceMemory");

    int32_t width = 0;
    int32_t height = 0;
    if (!ok || !record->GetTextureSize(width, height))
        return false;
    // The fourth value is four times the width, so an image 64 wide gives 256.
    const Enlighten::TextureParameters image = {record->m_EmissiveTextureData, width, height, width * 4};
    return Enlighten::InitialiseEmissiveBufferFromTexture(record->m_DynamicMaterialWorkspace, record->m_MaterialData,
                                                          image, Enlighten::kEmissiveFixedPointMaximum, 1,
                                                          record->m_EmissiveBuffer);
}
