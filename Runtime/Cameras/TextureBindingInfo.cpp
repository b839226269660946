/*
 * Fills the record a texture is bound with by querying the texture once, so later changes to it
 * show only after another Init.
 */
#include "Runtime/Cameras/TextureBindingInfo.h"

#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

void TextureBindingInfo::Init(const Texture* texture, bool useDeviceSize)
{
    if (texture == nullptr)
    {
        textureID = 0;
        return;
    }
    // The flag picks the id and the size together; the texel size is queried the same way for both
    // settings.
    textureID = useDeviceSize ? texture->GetOwnTextureID() : texture->GetTextureID();
    dimension = texture->GetDimension();
    vrUsage = 0;
    size[0] = float(useDeviceSize ? texture->GetGPUWidth() : texture->GetDataWidth());
    size[1] = float(useDeviceSize ? texture->GetGPUHeight() : texture->GetDataHeight());
    texture->GetTexelSize(texelSize[0], texelSize[1]);
    decodeValues = GetTextureDecodeValues(texture->GetLightmapFormat(), texture->GetEffectiveColorSpace() != 0);
}
