/*
 * Writes a render texture's id, size and identity scale-offset into a property sheet, either a
 * given one or a context's global values.
 */
#include "Runtime/Shaders/RenderTextureProperty.h"

#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderTexture.h"

void SetRenderTextureShaderProperty(const RenderTexture& texture, int32_t name, ShaderPropertySheet& sheet)
{
    // The resolved colour, else the colour, else (a depth-only texture) the
    // depth texture.
    const TextureID sampled = texture.GetTextureID();
    sheet.SetTextureIdAndSize(name, sampled, texture.GetWidth(), texture.GetHeight(), texture.GetTexelSizeX(),
                              texture.GetTexelSizeY());
    // Written each time, so a scale or offset left under this name cannot distort the new texture.
    sheet.SetTextureScaleOffset(name, 1.0f, 1.0f, 0.0f, 0.0f);
}

void SetRenderTextureGlobalShaderProperty(const RenderTexture& texture, int32_t name, ShadingContext& context)
{
    SetRenderTextureShaderProperty(texture, name, context.values);
}
