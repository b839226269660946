// The internal calls of OrvexEngine.Graphics that copy and convert textures
// on the device (the graphics group): each unwraps its managed textures, a
// destroyed or missing one arriving as null, and hands them to the copy and
// conversion functions, which log every refusal; each answers whether it
// copied. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/TextureConversion.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Textures/CopyTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// Raises nothing for a null, unlike GetRef, so the copy functions receive it and give the answer.
// The cast is not checked at run time; it relies on the managed signatures taking only Texture
// objects.
Texture* TextureArgument(MonoObject* texture)
{
    return static_cast<Texture*>(Bindings::GetNativePointer(texture));
}

// False is how a script learns of a refusal; no exception is raised here.
bool Graphics_CopyTexture_Full(MonoObject* source, MonoObject* destination)
{
    return CopyTexture(TextureArgument(source), TextureArgument(destination));
}

// The element indices go through unchecked, and one pair of indices serves all mips.
bool Graphics_CopyTexture_Slice_AllMips(MonoObject* source, int32_t srcElement, MonoObject* destination,
                                        int32_t dstElement)
{
    return CopyTextureSliceAllMips(TextureArgument(source), srcElement, TextureArgument(destination), dstElement);
}

bool Graphics_CopyTexture_Slice(MonoObject* source, int32_t srcElement, int32_t srcMip, MonoObject* destination,
                                int32_t dstElement, int32_t dstMip)
{
    // Each side has its own element and mip, so the two mips may differ: mip 1 of a 128-wide
    // source could go to mip 0 of a 64-wide destination, both being 64 wide.
    return CopyTextureSlice(TextureArgument(source), srcElement, srcMip, TextureArgument(destination), dstElement,
                            dstMip);
}

// Width and height are given once and hold for both sides, so a region is moved but not scaled;
// only its corner may differ between source and destination.
bool Graphics_CopyTexture_Region(MonoObject* source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                                 int32_t width, int32_t height, MonoObject* destination, int32_t dstElement,
                                 int32_t dstMip, int32_t dstX, int32_t dstY)
{
    return CopyTextureRegion(TextureArgument(source), srcElement, srcMip, srcX, srcY, width, height,
                             TextureArgument(destination), dstElement, dstMip, dstX, dstY);
}

// Takes the same arguments as the full copy, but goes to the conversion functions.
bool Graphics_ConvertTexture_Full(MonoObject* source, MonoObject* destination)
{
    return ConvertTexture(TextureArgument(source), TextureArgument(destination));
}

bool Graphics_ConvertTexture_Slice(MonoObject* source, int32_t srcElement, MonoObject* destination,
                                   int32_t dstElement)
{
    return ConvertTextureSlice(TextureArgument(source), srcElement, TextureArgument(destination), dstElement);
}

void RegisterTextureCopyBindings()
{
    // Internal calls are found by name alone, so each overload of the managed copy needs a
    // distinct name here. The order of the entries carries no meaning, as every name stands beside
    // its function.
    const BindingEntry entries[] = {
        {"CopyTexture_Full", BindingFunction(&Graphics_CopyTexture_Full)},
        {"CopyTexture_Slice_AllMips", BindingFunction(&Graphics_CopyTexture_Slice_AllMips)},
        {"CopyTexture_Slice", BindingFunction(&Graphics_CopyTexture_Slice)},
        {"CopyTexture_Region", BindingFunction(&Graphics_CopyTexture_Region)},
        {"ConvertTexture_Full", BindingFunction(&Graphics_ConvertTexture_Full)},
        {"ConvertTexture_Slice", BindingFunction(&Graphics_ConvertTexture_Slice)},
    };
    RegisterBindings("OrvexEngine.Graphics", entries);
}

// Constructed at program start for its effect alone: it adds the function above to the graphics
// group.
const CoreInternalCallRegistration s_TextureCopy(kCallsGraphics, RegisterTextureCopyBindings, "Graphics");
} // namespace
