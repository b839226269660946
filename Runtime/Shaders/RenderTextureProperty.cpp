#include "Runtime/Shaders/RenderTextureProperty.h"

#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderTexture.h"

void SetRenderTextureGlobalShaderProperty(const RenderTexture& texture, int32_t name, ShadingContext& context)
{
    const TextureID sampled =
        texture.GetResolvedColorTextureID() != 0 ? texture.GetResolvedColorTextureID() : texture.GetColorTextureID();
    context.values.SetTextureIdAndSize(name, sampled, texture.GetWidth(), texture.GetHeight(),
                                       texture.GetTexelSizeX(), texture.GetTexelSizeY());
    context.values.SetTextureScaleOffset(name, 1.0f, 1.0f, 0.0f, 0.0f);
}
