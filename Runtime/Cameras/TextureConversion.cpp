/*
 * Converts between texture formats by drawing rather than by rewriting pixels. Both public
 * conversions follow one path: check for null, let ConvertTextureToTemporary validate, pick a
 * format and draw, then generate mips if needed, copy on the device and give the temporary back. A
 * temporary belongs to ConvertTextureToTemporary until it is returned filled, and to the caller
 * from then on. The cube map path also relies on a global shading context and on a material kept
 * between calls.
 */
#include "Runtime/Cameras/TextureConversion.h"

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/CopyTexture.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Pool flags of a conversion temporary: a cube target, or a plain one.
constexpr uint32_t kPoolCubeTarget = 3;
constexpr uint32_t kPoolPlainTarget = 2;

// The material of "Hidden/ConvertTexture", made once.
int32_t s_ConvertMaterial = 0;

// The id in s_ConvertMaterial is handed over on each call, so the kept material is found again.
// Null comes back after the error is logged, and the caller has to test for it.
Material* GetConvertTextureMaterial()
{
    Material* material = GetKeptShaderMaterial(s_ConvertMaterial, "Hidden/ConvertTexture");
    if (material == nullptr)
        ORVEX_REPORT_TEXT(kLogModeError, 0, "Unable to use Blit. Shader is not yet initialized!");
    return material;
}

bool Is(const Texture& texture, const RuntimeTypeRecord& type)
{
    return texture.IsDerivedFrom(type);
}

// Reports the two dimensions as numbers and ties the message to the destination's instance id.
void FailUnsupportedTypes(const Texture& source, const Texture& destination)
{
    ORVEX_REPORT(kLogModeError, destination.GetInstanceID(),
                 "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i "
                 "dst=%i)",
                 source.GetDimension(), destination.GetDimension());
}

// Draws the cube map's faces into the cube temporary: all six for a cube
// map destination, the source element's for a cube map array.
bool DrawCubeFaces(Cubemap& source, int32_t srcElement, Texture& destination, RenderTexture& temporary)
{
    // May be null; it is tested together with the material below, before the first use.
    ShadingContext* context = ShadingContext::GetGlobal();
    const bool cubeDestination = Is(destination, Cubemap::GetTypeStatic());
    if (!cubeDestination && !Is(destination, CubemapArray::GetTypeStatic()))
    {
        FailUnsupportedTypes(source, destination);
        return false;
    }
    Material* material = GetConvertTextureMaterial();
    if (material == nullptr || context == nullptr)
        return false;
    const int32_t faceIndex = FastPropertyName("_faceIndex").index;
    // For a cube map destination srcElement is ignored and faces 0 to 5 are drawn, even when a
    // slice conversion will copy just one of them. For a cube map array with srcElement 4, first
    // and last are both 4 and a single face is drawn.
    const int32_t first = cubeDestination ? 0 : srcElement;
    const int32_t last = cubeDestination ? 5 : srcElement;
    for (int32_t face = first; face <= last; ++face)
    {
        // Has to be set before each draw, since the shader learns the face from this global; the
        // blit gets the same face number as an argument.
        context->values.SetFloat(faceIndex, float(face));
        BlitWithMaterial(*context, &source, &temporary, *material, 0, 0, face, Vector2f(1.0f, 1.0f),
                         Vector2f(0.0f, 0.0f));
    }
    return true;
}

// The temporary's element that holds the converted source element: the
// face drawn for a cube target, else its only element.
int32_t TemporaryElement(const RenderTexture& temporary, int32_t srcElement)
{
    // Faces keep their own index in a cube temporary, so source face 4 is read back from element
    // 4. A plain 2D temporary is read at element 0 whatever srcElement was.
    return temporary.GetDimension() == kTexDimCube ? srcElement : 0;
}
} // namespace

RenderTexture* ConvertTextureToTemporary(int32_t dstElement, Texture* destination, Texture* source, int32_t srcElement)
{
    // Runs before a buffer is taken from the pool, so this and the format refusal below can return
    // without releasing anything.
    if (!ValidateCopyTextureElements(source, destination, srcElement, 0, dstElement, 0))
        return nullptr;
    const int32_t format = GetTextureFormatForConversion(*destination);
    const int32_t renderFormat = GetConversionRenderTextureFormat(format);
    // The range test comes first because renderFormat indexes the support table; a negative or too
    // large value must not reach it.
    if (renderFormat < 0 || renderFormat >= kRenderTextureFormatCount ||
        !GetGraphicsCaps().supportsRenderTextureFormat[renderFormat])
    {
        ORVEX_REPORT(kLogModeError, destination->GetInstanceID(),
                     "Unsupported destination format in Graphics.ConvertTexture (%i)", format);
        return nullptr;
    }
    const bool cubeSource = Is(*source, Cubemap::GetTypeStatic());
    // A cube map going into any other type gets a plain 2D temporary here, and DrawCubeFaces then
    // refuses the pair.
    const bool cubeTarget = cubeSource && (Is(*destination, Cubemap::GetTypeStatic()) ||
                                           Is(*destination, CubemapArray::GetTypeStatic()));
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* temporary = pool.GetTempBuffer(destination->GetDataWidth(), destination->GetDataHeight(), 0,
                                                  renderFormat, cubeTarget ? kPoolCubeTarget : kPoolPlainTarget, 1);
    if (temporary == nullptr)
        return nullptr;
    const int32_t dimension = cubeTarget ? kTexDimCube : kTexDim2D;
    // A pooled buffer can arrive with another mip setting or dimension. If it is already created,
    // its surface is released before the settings change; the buffer itself stays taken from the
    // pool.
    if (temporary->GetMipMap() != destination->HasMipMap() || temporary->GetDimension() != dimension)
    {
        if (temporary->IsCreated())
            temporary->Release();
        temporary->SetMipMap(destination->HasMipMap());
        temporary->SetDimension(dimension);
    }
    // Set even when the buffer already matched. The callers generate the mips themselves, once,
    // after the last face is drawn.
    temporary->SetAutoGenerateMips(false);

    bool filled = false;
    // The cube test precedes the 2D one, so a texture passing both is drawn face by face.
    if (cubeSource)
        filled = DrawCubeFaces(static_cast<Cubemap&>(*source), srcElement, *destination, *temporary);
    else if (Is(*source, Texture2D::GetTypeStatic()))
    {
        BlitToCurrentTarget(source, temporary);
        filled = true;
    }
    else
        FailUnsupportedTypes(*source, *destination);
    if (!filled)
    {
        // The caller sees only null on failure and could not return the buffer, so it goes back
        // here.
        pool.ReleaseTempBuffer(temporary);
        return nullptr;
    }
    return temporary;
}

bool ConvertTexture(Texture* source, Texture* destination)
{
    if (!CheckCopyTexturesNotNull(source, destination))
        return false;
    // Needed because the copy below moves the whole texture at once. Equal dimensions are not
    // sufficient: the source must still be a type that ConvertTextureToTemporary can draw.
    if (source->GetDimension() != destination->GetDimension())
    {
        ORVEX_REPORT(kLogModeError, destination->GetInstanceID(),
                     "Graphics.ConvertTexture called with mismatched texture types (src=%i dst=%i)",
                     source->GetDimension(), destination->GetDimension());
        return false;
    }
    RenderTexture* temporary = ConvertTextureToTemporary(0, destination, source, 0);
    if (temporary == nullptr)
        return false;
    // Must precede the copy, which would otherwise carry over lower mips that were never filled.
    if (destination->HasMipMap())
        temporary->GenerateMips();
    GetGfxDevice().CopyTexture(temporary->GetTextureID(), destination->GetTextureID());
    GetRenderBufferManager().ReleaseTempBuffer(temporary);
    return true;
}

// Makes no dimension comparison, which lets one cube map face go into an element of a cube map
// array.
bool ConvertTextureSlice(Texture* source, int32_t srcElement, Texture* destination, int32_t dstElement)
{
    if (!CheckCopyTexturesNotNull(source, destination))
        return false;
    RenderTexture* temporary = ConvertTextureToTemporary(dstElement, destination, source, srcElement);
    if (temporary == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    const int32_t element = TemporaryElement(*temporary, srcElement);
    if (destination->HasMipMap())
    {
        temporary->GenerateMips();
        // The destination's count sets the loop: with 3 mips, levels 0, 1 and 2 are copied one to
        // one, while both element indices stay fixed.
        const int32_t mips = destination->GetMipmapCount();
        for (int32_t mip = 0; mip < mips; ++mip)
            device.CopyTextureElement(temporary->GetTextureID(), element, mip, destination->GetTextureID(),
                                      dstElement, mip);
    }
    else
        device.CopyTextureElement(temporary->GetTextureID(), element, 0, destination->GetTextureID(), dstElement, 0);
    GetRenderBufferManager().ReleaseTempBuffer(temporary);
    return true;
}
