// The internal calls of OrvexEngine.Cubemap, OrvexEngine.Texture3D,
// OrvexEngine.Texture2DArray and OrvexEngine.CubemapArray (their slots of
// the texture group). Each class is created by its constructor's
// Internal_Create (a failed creation raises the engine exception, the object
// being destroyed again); its pixels are read and written by face, slice or
// mip through the texture's own operations, which log every refusal;
// arrays of colours cross as Color (four floats) or Color32 (four bytes).
// Reads size their result from the mip (at least one pixel, so that an
// invalid mip is reported by the texture). Pixel calls and Apply refuse an
// unreadable texture with the readable exception; Apply's
// makeNoLongerReadable makes the texture unreadable before it uploads.
// Every call on a wrapper without a native object raises
// NullReferenceException. Main thread.

#include <algorithm>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/TextureBindings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// A new registered, reset texture of the class; joined to `self` when
// `init` accepts it, else destroyed and the engine exception raised.
template<class T, class Init>
void CreateTexture(MonoObject* self, const char* failure, Init init)
{
    // The object starts out unconnected: until init accepts it, no wrapper points at it, so the
    // failure path below can destroy it without touching the managed side.
    T* texture = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Nothing was made, so there is nothing to destroy; the wrapper stays unconnected and no
    // exception is raised here.
    if (texture == nullptr)
        return;
    // Reset comes before init, so whatever init sets, such as the stored colour space of the array
    // classes, is applied on top of the reset state and not before it.
    texture->Reset();
    if (!init(*texture))
    {
        // Destroy first, then raise. The wrapper has not been joined yet, so it is left without a
        // native object rather than pointing at a freed one.
        DestroyAndFreeObject(texture);
        Scripting::RaiseOrvexException("%s", failure);
        return;
    }
    // Joining comes before the awake step, so code run by AwakeAfterLoad already finds the wrapper
    // connected. A null self skips only the joining; the texture is still awakened.
    if (self != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeAfterLoad(Bindings::kAwakeFromScript);
}

// Shared by Cubemap and Texture3D; the two array classes pass their own wording. CreateTexture
// prints it through "%s", so a percent sign in such a text is not taken as a format.
constexpr const char* kFailedToCreate = "Failed to create texture because of invalid parameters.";

// The colours of a managed array (null raises ArgumentNullException).
template<class T>
const T* ColorArgument(MonoArray* colors, int32_t& count)
{
    // The result is null both for a null array and for an empty one. Callers therefore test their
    // own colors argument to tell the raised exception from an empty array, and must set count
    // beforehand, because this path leaves it untouched.
    if (colors == nullptr)
    {
        Scripting::RaiseArgumentNullException("colors");
        return nullptr;
    }
    // The length is unsigned and may be 64 bits wide, so it is capped before the cast and count
    // never turns negative: 3,000,000,000 elements give 2147483647.
    count = int32_t(std::min<uintptr_t>(Scripting::GetArrayLength(colors), INT32_MAX));
    // An empty array has no element 0 to take the address of, so it yields null with a count of 0.
    // Otherwise the pointer leads into the managed array itself: the colours are read in place,
    // and sizeof(T) has to equal the managed element's size, 16 bytes for Color and 4 for Color32.
    return count != 0 ? reinterpret_cast<const T*>(Scripting::GetArrayElementPtr(colors, 0, int(sizeof(T)))) : nullptr;
}

// A managed Color[] or Color32[] of `count` elements filled by `read`.
template<class T, class Read>
MonoArray* ReadColors(const char* className, int64_t count, Read read)
{
    // At least one element, so that read can be given a real address for element 0 whatever count
    // was worked out.
    count = std::max<int64_t>(1, std::min<int64_t>(count, INT32_MAX));
    // The class name and T are chosen separately by the caller and must describe the same layout:
    // "Color" with ColorRGBAf, "Color32" with ColorRGBA32. A mismatch would compile, yet make read
    // write with the wrong element size.
    MonoArray* array = Scripting::NewArray(Scripting::FindEngineClass(className), uintptr_t(count));
    // Without an array read is not called and null goes back. Whether read succeeded is not looked
    // at: after a refused read the script still receives the array, with the zeros of a new
    // managed array wherever nothing was written.
    if (array != nullptr)
        read(int32_t(count), reinterpret_cast<T*>(Scripting::GetArrayElementPtr(array, 0, int(sizeof(T)))));
    return array;
}

// Pixels in one mip: each dimension is halved mip times but never falls below 1. For 16 x 8 x 4 at
// mip 2 that is 4 * 2 * 1 = 8; for 64 x 32 x 1 at mip 6 the shifts give 1, 0 and 0, which count as
// 1 * 1 * 1.
int64_t MipPixels(int32_t width, int32_t height, int32_t depth, int32_t mip)
{
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined, so such a mip
    // never reaches the shifts. The caller still hands the original mip to the texture.
    if (mip < 0 || mip >= 32)
        return 1;
    // The first factor is widened before multiplying, so the whole product is worked out in 64
    // bits; ReadColors caps it afterwards.
    return int64_t(std::max(1, width >> mip)) * std::max(1, height >> mip) * std::max(1, depth >> mip);
}

// --- Cubemap --------------------------------------------------------------------

void Cubemap_Internal_Create(MonoObject* self, int32_t size, int32_t format, bool mipmap)
{
    // One size serves as both width and height, since cube faces are square. The managed format
    // number is cast as it stands, and InitTexture's answer decides whether creation fails.
    CreateTexture<Cubemap>(self, kFailedToCreate,
                           [&](Cubemap& cube) {
                               return cube.InitTexture(size, size, TextureFormat(format),
                                                       mipmap ? kTextureCreateMipMap : 0u, 6, -1, nullptr);
                           });
}

// The texture behind the wrapper when scripts may touch its pixels; null
// after NullReferenceException or the readable exception.
template<class T>
T* ReadableRef(MonoObject* self)
{
    // The null test must come first, because the readable check takes a reference. Either failure
    // has already raised its own exception, so callers simply return on null.
    T* texture = GetRef<T>(self);
    return texture != nullptr && Bindings::CheckTextureReadable(*texture) ? texture : nullptr;
}

// Apply's no-longer-readable step, then the class's upload.
template<class T, class Upload>
void ApplyTexture(MonoObject* self, bool makeNoLongerReadable, Upload upload)
{
    // The readable check precedes the marking step; in the other order, an Apply with
    // makeNoLongerReadable would refuse its own texture. A second Apply after such a call raises
    // the readable exception.
    T* texture = ReadableRef<T>(self);
    if (texture == nullptr)
        return;
    if (makeNoLongerReadable)
        texture->MarkNoLongerReadable();
    upload(*texture);
}

// The layered textures' Apply (Texture3D, Texture2DArray, CubemapArray).
template<class T>
void LayeredTexture_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // These classes take makeNoLongerReadable in their own Apply, so the marking step of
    // ApplyTexture is not used here.
    if (T* texture = ReadableRef<T>(self))
        texture->Apply(updateMipmaps, makeNoLongerReadable);
}

// The colour crosses by pointer, as the INTERNAL_CALL_ entries do with structs. Face and
// coordinates are passed on as given.
void Cubemap_SetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, const ColorRGBAf* color)
{
    if (Cubemap* cube = ReadableRef<Cubemap>(self))
        cube->SetPixel(face, x, y, ReadStruct(color));
}

void Cubemap_GetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, ColorRGBAf* out)
{
    // When the reference is refused, out is not written; the raised exception is the script's
    // answer.
    if (Cubemap* cube = ReadableRef<Cubemap>(self))
        WriteStruct(cube->GetPixel(face, x, y), out);
}

MonoArray* Cubemap_GetPixels(MonoObject* self, int32_t face, int32_t mip)
{
    Cubemap* cube = ReadableRef<Cubemap>(self);
    if (cube == nullptr)
        return nullptr;
    // The clamp only keeps the shift defined; GetPixels receives the mip as the script gave it. A
    // width of 64 at mip 3 gives 8, so 64 colours; mip -1 is sized like mip 0, so 4096 colours.
    const int32_t size = std::max(1, cube->GetDataWidth() >> std::clamp(mip, 0, 31));
    // The product is formed in 64 bits, since two large 32-bit sizes could overflow. The texture's
    // operation takes mip before face, the reverse of this call's own order, and both are plain
    // integers, so a swap would compile.
    return ReadColors<ColorRGBAf>("Color", int64_t(size) * size,
                                  [&](int32_t, ColorRGBAf* out) { cube->GetPixels(0, 0, size, size, mip, face, out); });
}

void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t mip)
{
    Cubemap* cube = ReadableRef<Cubemap>(self);
    if (cube == nullptr)
        return;
    // Starts at 0 because ColorArgument does not set it for a null array.
    int32_t count = 0;
    const ColorRGBAf* values = ColorArgument<ColorRGBAf>(colors, count);
    // Tests the array, not values: an empty array also gives null values, but it goes on to
    // SetPixels with a count of 0.
    if (colors == nullptr)
        return;
    const int32_t size = std::max(1, cube->GetDataWidth() >> std::clamp(mip, 0, 31));
    // The block covers the whole mip of the face. The count goes along because the array's length
    // is the script's choice and need not equal size * size.
    cube->SetPixels(0, 0, size, size, values, size_t(count), mip, face);
}

// Unlike a 2D texture, a cube map rebuilds its mips whenever asked, whatever
// its format.
void Cubemap_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyTexture<Cubemap>(self, makeNoLongerReadable,
                          [&](Cubemap& cube)
                          {
                              // Rebuilding replaces the lower mips, so a script that filled them
                              // itself through SetPixels passes updateMipmaps as false to keep
                              // them.
                              if (updateMipmaps)
                                  cube.Apply();
                              else
                                  cube.UpdateImageDataDontTouchMipmap();
                          });
}

void Cubemap_SmoothEdges(MonoObject* self, int32_t width)
{
    // Only the wrapper is checked: this call takes GetRef rather than ReadableRef, so it does not
    // raise the readable exception.
    if (Cubemap* cube = GetRef<Cubemap>(self))
        cube->SmoothEdges(width);
}

// --- Texture3D ------------------------------------------------------------------

void Texture3D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t depth, int32_t format,
                               bool mipmap)
{
    CreateTexture<Texture3D>(self, kFailedToCreate,
                             [&](Texture3D& texture)
                             { return texture.InitTexture(width, height, depth, TextureFormat(format), mipmap); });
}

// One body for both colour types. The setter is a template argument, so every instantiation is a
// separate plain function whose address can go into the binding table, and the compiler checks
// that Color suits the setter.
template<class Color, bool (Texture3D::*Set)(int32_t, const Color*, int32_t)>
void Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture3D* texture = ReadableRef<Texture3D>(self);
    if (texture == nullptr)
        return;
    int32_t count = 0;
    const Color* values = ColorArgument<Color>(colors, count);
    // An empty array still reaches the setter, with count 0 and null values. The setter's bool is
    // dropped, as the managed call returns nothing.
    if (colors != nullptr)
        (texture->*Set)(count, values, mip);
}

template<class Color, bool (Texture3D::*Get)(int32_t, Color*, int32_t) const>
MonoArray* Texture3D_GetPixels(MonoObject* self, int32_t mip)
{
    Texture3D* texture = ReadableRef<Texture3D>(self);
    if (texture == nullptr)
        return nullptr;
    // Depth shrinks with the mip as well, unlike in the array classes: 16 x 16 x 8 at mip 2 is 4 *
    // 4 * 2 = 32 colours.
    const int64_t count = MipPixels(texture->GetDataWidth(), texture->GetDataHeight(), texture->GetDepth(), mip);
    // Four bytes means ColorRGBA32, and every other size is taken for the float colour. A further
    // colour type would need its own class name here.
    return ReadColors<Color>(sizeof(Color) == 4 ? "Color32" : "Color", count,
                             [&](int32_t size, Color* out) { (texture->*Get)(size, out, mip); });
}

int32_t Texture3D_get_depth(MonoObject* self)
{
    Texture3D* texture = GetRef<Texture3D>(self);
    // The 0 only fills the return value; GetRef has already raised the exception that the script
    // sees.
    return texture != nullptr ? texture->GetDepth() : 0;
}

int32_t Texture3D_get_format(MonoObject* self)
{
    Texture3D* texture = GetRef<Texture3D>(self);
    return texture != nullptr ? int32_t(texture->GetTextureFormat()) : 0;
}

// --- Texture2DArray -------------------------------------------------------------

void Texture2DArray_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t depth, int32_t format,
                                    bool mipmap, bool linear)
{
    CreateTexture<Texture2DArray>(self, "Failed to create 2D array texture because of invalid parameters.",
                                  [&](Texture2DArray& texture)
                                  {
                                      // On a refusal the colour space is left alone, since
                                      // CreateTexture destroys the texture anyway.
                                      if (!texture.InitTexture(width, height, depth, TextureFormat(format), mipmap))
                                          return false;
                                      // Linear stores 0, otherwise 1. This runs inside init, so
                                      // the value is in place before the wrapper is joined and the
                                      // texture is awakened.
                                      texture.SetStoredColorSpaceApply(linear ? 0 : 1);
                                      return true;
                                  });
}

// Slice comes before mip here, in the setter and in the managed call. Both are int32_t, so
// exchanging them in one place would go unnoticed by the compiler.
template<class Color, bool (Texture2DArray::*Set)(int32_t, const Color*, int32_t, int32_t)>
void Texture2DArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t slice, int32_t mip)
{
    Texture2DArray* texture = ReadableRef<Texture2DArray>(self);
    if (texture == nullptr)
        return;
    int32_t count = 0;
    const Color* values = ColorArgument<Color>(colors, count);
    if (colors != nullptr)
        (texture->*Set)(count, values, slice, mip);
}

template<class Color, bool (Texture2DArray::*Get)(int32_t, Color*, int32_t, int32_t) const>
MonoArray* Texture2DArray_GetPixels(MonoObject* self, int32_t slice, int32_t mip)
{
    Texture2DArray* texture = ReadableRef<Texture2DArray>(self);
    if (texture == nullptr)
        return nullptr;
    // A depth of 1 because one call reads a single slice, however many the array holds: 64 x 32 at
    // mip 1 gives 32 * 16 = 512 colours.
    const int64_t count = MipPixels(texture->GetDataWidth(), texture->GetDataHeight(), 1, mip);
    return ReadColors<Color>(sizeof(Color) == 4 ? "Color32" : "Color", count,
                             [&](int32_t size, Color* out) { (texture->*Get)(size, out, slice, mip); });
}

int32_t Texture2DArray_get_depth(MonoObject* self)
{
    Texture2DArray* texture = GetRef<Texture2DArray>(self);
    return texture != nullptr ? texture->GetDepth() : 0;
}

int32_t Texture2DArray_get_format(MonoObject* self)
{
    Texture2DArray* texture = GetRef<Texture2DArray>(self);
    return texture != nullptr ? int32_t(texture->GetTextureFormat()) : 0;
}

// --- CubemapArray ---------------------------------------------------------------

void CubemapArray_Internal_Create(MonoObject* self, int32_t faceSize, int32_t cubemapCount, int32_t format, bool mipmap,
                                  bool linear)
{
    CreateTexture<CubemapArray>(
        self, "Failed to create cubemap array texture because of invalid parameters.",
        [&](CubemapArray& texture)
        {
            // The face size stands for width and height, and the third size counts whole cube
            // maps, the number that get_cubemapCount reports.
            if (!texture.InitTexture(faceSize, faceSize, cubemapCount, TextureFormat(format), mipmap))
                return false;
            // Stored colour space 1 is sRGB.
            texture.SetStoredColorSpaceApply(linear ? 0 : 1);
            return true;
        });
}

// The order is face, cube, mip throughout, three integers that the compiler cannot tell apart.
template<class Color, bool (CubemapArray::*Set)(int32_t, const Color*, int32_t, int32_t, int32_t)>
void CubemapArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t cube, int32_t mip)
{
    CubemapArray* texture = ReadableRef<CubemapArray>(self);
    if (texture == nullptr)
        return;
    int32_t count = 0;
    const Color* values = ColorArgument<Color>(colors, count);
    if (colors != nullptr)
        (texture->*Set)(count, values, face, cube, mip);
}

template<class Color, bool (CubemapArray::*Get)(int32_t, Color*, int32_t, int32_t, int32_t) const>
MonoArray* CubemapArray_GetPixels(MonoObject* self, int32_t face, int32_t cube, int32_t mip)
{
    CubemapArray* texture = ReadableRef<CubemapArray>(self);
    if (texture == nullptr)
        return nullptr;
    // The width is used twice because faces are square, and the depth is 1 because one face of one
    // cube is read: 128 at mip 2 gives 32 * 32 = 1024 colours.
    const int64_t count = MipPixels(texture->GetDataWidth(), texture->GetDataWidth(), 1, mip);
    return ReadColors<Color>(sizeof(Color) == 4 ? "Color32" : "Color", count,
                             [&](int32_t size, Color* out) { (texture->*Get)(size, out, face, cube, mip); });
}

int32_t CubemapArray_get_cubemapCount(MonoObject* self)
{
    CubemapArray* texture = GetRef<CubemapArray>(self);
    return texture != nullptr ? texture->GetCubemapCount() : 0;
}

int32_t CubemapArray_get_format(MonoObject* self)
{
    CubemapArray* texture = GetRef<CubemapArray>(self);
    return texture != nullptr ? int32_t(texture->GetTextureFormat()) : 0;
}

// --- Registration ---------------------------------------------------------------

void RegisterCubemapBindings()
{
    // Each name has to match the managed declaration exactly, and BindingFunction drops the
    // function's type, so a parameter list that differs from the managed one is not caught when
    // compiling. The mip count and format come from the bodies shared with Texture2D.
    const BindingEntry entries[] = {
        {"Internal_Create", BindingFunction(&Cubemap_Internal_Create)},
        {"INTERNAL_CALL_SetPixel", BindingFunction(&Cubemap_SetPixel)},
        {"INTERNAL_CALL_GetPixel", BindingFunction(&Cubemap_GetPixel)},
        {"GetPixels", BindingFunction(&Cubemap_GetPixels)},
        {"SetPixels", BindingFunction(&Cubemap_SetPixels)},
        {"Apply", BindingFunction(&Cubemap_Apply)},
        {"get_mipmapCount", BindingFunction(&Bindings::Texture2D_get_mipmapCount)},
        {"get_format", BindingFunction(&Bindings::Texture2D_get_format)},
        {"SmoothEdges", BindingFunction(&Cubemap_SmoothEdges)},
    };
    RegisterBindings("OrvexEngine.Cubemap", entries);
}

void RegisterTexture3DBindings()
{
    // The plain and the 32 entries differ only in their template arguments: colour type and
    // texture operation must change together.
    const BindingEntry entries[] = {
        {"Internal_Create", BindingFunction(&Texture3D_Internal_Create)},
        {"SetPixels", BindingFunction(&Texture3D_SetPixels<ColorRGBAf, &Texture3D::SetPixels>)},
        {"SetPixels32", BindingFunction(&Texture3D_SetPixels<ColorRGBA32, &Texture3D::SetPixels32>)},
        {"GetPixels", BindingFunction(&Texture3D_GetPixels<ColorRGBAf, &Texture3D::GetPixels>)},
        {"GetPixels32", BindingFunction(&Texture3D_GetPixels<ColorRGBA32, &Texture3D::GetPixels32>)},
        {"Apply", BindingFunction(&LayeredTexture_Apply<Texture3D>)},
        {"get_depth", BindingFunction(&Texture3D_get_depth)},
        {"get_format", BindingFunction(&Texture3D_get_format)},
    };
    RegisterBindings("OrvexEngine.Texture3D", entries);
}

void RegisterTexture2DArrayBindings()
{
    const BindingEntry entries[] = {
        {"Internal_Create", BindingFunction(&Texture2DArray_Internal_Create)},
        {"SetPixels", BindingFunction(&Texture2DArray_SetPixels<ColorRGBAf, &Texture2DArray::SetPixels>)},
        {"SetPixels32", BindingFunction(&Texture2DArray_SetPixels<ColorRGBA32, &Texture2DArray::SetPixels32>)},
        {"GetPixels", BindingFunction(&Texture2DArray_GetPixels<ColorRGBAf, &Texture2DArray::GetPixels>)},
        {"GetPixels32", BindingFunction(&Texture2DArray_GetPixels<ColorRGBA32, &Texture2DArray::GetPixels32>)},
        {"Apply", BindingFunction(&LayeredTexture_Apply<Texture2DArray>)},
        {"get_depth", BindingFunction(&Texture2DArray_get_depth)},
        {"get_format", BindingFunction(&Texture2DArray_get_format)},
    };
    RegisterBindings("OrvexEngine.Texture2DArray", entries);
}

void RegisterCubemapArrayBindings()
{
    // This class has no get_depth; its size in layers is bound as get_cubemapCount.
    const BindingEntry entries[] = {
        {"Internal_Create", BindingFunction(&CubemapArray_Internal_Create)},
        {"get_cubemapCount", BindingFunction(&CubemapArray_get_cubemapCount)},
        {"Apply", BindingFunction(&LayeredTexture_Apply<CubemapArray>)},
        {"SetPixels", BindingFunction(&CubemapArray_SetPixels<ColorRGBAf, &CubemapArray::SetPixels>)},
        {"SetPixels32", BindingFunction(&CubemapArray_SetPixels<ColorRGBA32, &CubemapArray::SetPixels32>)},
        {"GetPixels", BindingFunction(&CubemapArray_GetPixels<ColorRGBAf, &CubemapArray::GetPixels>)},
        {"GetPixels32", BindingFunction(&CubemapArray_GetPixels<ColorRGBA32, &CubemapArray::GetPixels32>)},
        {"get_format", BindingFunction(&CubemapArray_get_format)},
    };
    RegisterBindings("OrvexEngine.CubemapArray", entries);
}

// Nothing reads these four constants. Constructing them at program start is what adds each
// register function to the texture group, so dropping one leaves that class's internal calls
// unbound.
const CoreInternalCallRegistration s_Cubemap(kCallsTexture, RegisterCubemapBindings, "Cubemap");
const CoreInternalCallRegistration s_Texture3D(kCallsTexture, RegisterTexture3DBindings, "Texture3D");
const CoreInternalCallRegistration s_Texture2DArray(kCallsTexture, RegisterTexture2DArrayBindings, "Texture2DArray");
const CoreInternalCallRegistration s_CubemapArray(kCallsTexture, RegisterCubemapArrayBindings, "CubemapArray");
} // namespace
