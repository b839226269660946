// The internal calls of OrvexEngine.Texture2D (its core group): creation,
// Apply, pixel reads and writes in float and 32-bit colours, reading back
// the render target, encoding to PNG, JPEG and EXR, run-time compression,
// loading PNG or JPEG bytes, and the atlas calls (PackTextures,
// GenerateAtlasInternal), resizing and the raw pixel bytes. Pixel calls
// refuse an unreadable texture with the readable exception. Array lengths
// come from the runtime and every native call re-checks width x height
// against them in 64 bits. Every call on a wrapper without a native texture
// raises NullReferenceException. Main thread.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Bindings/TextureBindings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureAtlas.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// Arrays made for scripts stay below this many elements.
constexpr int64_t kMaxScriptArray = int64_t(1) << 28;

// The memory layout in which a script's rectangle arrives: four consecutive 32-bit floats, x first
// and height last. ReadStruct copies raw script memory into it, so reordering or retyping a field
// would silently mix up position and size.
struct ScriptRect
{
    float x, y, width, height;
};

// Gives direct access to a script array's storage, with null standing for both a null and an empty
// array. Nothing compares T with the array's real element type, so the caller must pick a T of the
// same size and layout. The pointer carries no length; callers pass LengthOf of the same array
// beside it, or a count they made the array with.
template<class T>
T* Elements(MonoArray* array)
{
    // The null test has to come first because the length is read from the array itself. An empty
    // array has no element 0 whose address could be taken.
    if (array == nullptr || Scripting::GetArrayLength(array) == 0)
        return nullptr;
    return reinterpret_cast<T*>(Scripting::GetArrayElementPtr(array, 0, int(sizeof(T))));
}

// Counts a null array as 0 elements, which matches the null pointer Elements returns for it, so
// the pair stays consistent. The signed 64-bit result can be compared directly with a 64-bit width
// x height product.
int64_t LengthOf(MonoArray* array)
{
    return array != nullptr ? int64_t(Scripting::GetArrayLength(array)) : 0;
}

MonoClass* ByteClass()
{
    return Scripting::FindCorlibClass("Byte", "System");
}

MonoArray* NewBytes(const std::vector<uint8_t>& bytes)
{
    return Bindings::NewValueArray(ByteClass(), bytes.data(), bytes.size());
}

// The texture behind the wrapper when scripts may touch its pixels: null
// after NullReferenceException or the readable exception.
Texture2D* ReadableRef(MonoObject* self)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    // The null test guards the dereference in the readable check. Both failures have raised their
    // exception by the time null comes back, so callers just return and must not raise another
    // one.
    return texture != nullptr && Bindings::CheckTextureReadable(*texture) ? texture : nullptr;
}

// The 8-bit calls' mip level check: 0 <= mip < the mip count, else the
// error (with the count itself as the bound).
bool CheckMip32(const Texture2D& texture, int32_t mip, const char* call)
{
    const int32_t count = texture.CountMipmaps();
    // With a count of 4, levels 0 to 3 pass, while 4 and -1 go on to the error.
    if (mip >= 0 && mip < count)
        return true;
    // This is a log entry and not an exception, so the script carries on after the call:
    // SetPixels32 then changes nothing and GetPixels32 returns null.
    ORVEX_REPORT(kLogModeError, texture.GetInstanceID(), "%s failed: invalid miplevel, must be between 0 and %d", call,
                 count);
    return false;
}

// --- Creation and upload ---------------------------------------------------------

void Texture2D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format, bool mipmap,
                               bool linear, void* nativeTexture)
{
    // The native object is built completely before the wrapper learns of it: produce, reset,
    // initialise, connect, awake. Keep that order, since the failure path below relies on the
    // wrapper still being unconnected.
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return;
    texture->Reset();
    const uint32_t flags = mipmap ? uint32_t(kTextureCreateMipMap) : 0u;
    if (!texture->InitTexture(width, height, TextureFormat(format), flags, 1, -1, nativeTexture))
    {
        // No wrapper points at the object yet, so it can be destroyed here without leaving the
        // script a pointer to freed memory. The exception is raised after the clean-up.
        DestroyAndFreeObject(texture);
        Scripting::RaiseOrvexException("Failed to create texture because of invalid parameters.");
        return;
    }
    // The stored value is the inverse of the script's argument: linear = true stores 0, linear =
    // false stores 1.
    texture->SetStoredColorSpaceApply(linear ? 0 : 1);
    // From here on GetRef can find the texture through the wrapper, which the other calls on this
    // object depend on.
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeAfterLoad(Bindings::kAwakeFromScript);
}

// Turns a built-in texture into what a script can hold; a missing texture becomes a null reference
// and no wrapper is requested for it.
MonoObject* WrapperOf(Texture2D* texture)
{
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

MonoObject* Texture2D_get_whiteTexture()
{
    return WrapperOf(GetWhiteTexture());
}

MonoObject* Texture2D_get_blackTexture()
{
    return WrapperOf(GetBlackTexture());
}

void Texture2D_UpdateExternalTexture(MonoObject* self, void* nativeTexture)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    // Without a graphics device the call does nothing. With one, only the device's entry for this
    // texture ID is given the new handle; the size and format held by the Texture2D are not
    // touched here.
    if (texture != nullptr && IsGfxDevice())
        GetGfxDevice().RegisterNativeTexture(texture->GetTextureID(), nativeTexture);
}

void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // The readable check runs on every Apply, so once a texture reports itself unreadable, a
    // further Apply raises the readable exception and uploads nothing.
    if (Texture2D* texture = ReadableRef(self))
        texture->ApplyFromScript(updateMipmaps, makeNoLongerReadable);
}

// The engine refuses an unreadable texture itself.
bool Texture2D_Resize(MonoObject* self, int32_t width, int32_t height, int32_t format, bool hasMipMap)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    return texture != nullptr && texture->Resize(width, height, TextureFormat(format), hasMipMap);
}

// Resizes while keeping the current format and the mipmap choice. Unlike Resize above, it tests
// readability itself, so an unreadable texture raises the exception here and false is returned.
bool Texture2D_Internal_ResizeWH(MonoObject* self, int32_t width, int32_t height)
{
    Texture2D* texture = ReadableRef(self);
    // The mipmap choice comes from the creation flags and not from the current number of levels,
    // so a texture too small to have more than one level still keeps its request for mipmaps when
    // it grows.
    return texture != nullptr && texture->Resize(width, height, texture->GetTextureFormat(),
                                                 (texture->GetCreationFlags() & kTextureCreateMipMap) != 0);
}

// --- Pixels ------------------------------------------------------------------------

void Texture2D_SetPixel(MonoObject* self, int32_t x, int32_t y, const ColorRGBAf* color)
{
    if (Texture2D* texture = ReadableRef(self))
        texture->SetPixel(0, x, y, Bindings::ReadStruct(color));
}

void Texture2D_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* out)
{
    // When the texture is refused, `out` is not written, so the caller's colour keeps whatever it
    // held before.
    if (Texture2D* texture = ReadableRef(self))
        Bindings::WriteStruct(texture->GetPixel(0, x, y), out);
}

void Texture2D_GetPixelBilinear(MonoObject* self, float u, float v, ColorRGBAf* out)
{
    if (Texture2D* texture = ReadableRef(self))
        Bindings::WriteStruct(texture->GetPixelBilinear(0, u, v), out);
}

void Texture2D_SetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, MonoArray* colors,
                         int32_t mip)
{
    Texture2D* texture = ReadableRef(self);
    if (texture == nullptr)
        return;
    // Tested after the readable check, so an unreadable texture given a null array raises the
    // readable exception and not this one. An empty array is not refused here; it travels on as a
    // null pointer with length 0.
    if (colors == nullptr)
    {
        Scripting::RaiseArgumentNullException("colors");
        return;
    }
    // The element count goes along with the pointer because the block size comes from the script
    // and need not agree with the array; SetPixels needs both to compare them.
    texture->SetPixels(x, y, width, height, Elements<ColorRGBAf>(colors), size_t(LengthOf(colors)), mip, 0);
}

// Null when the block's pixel count does not fit (negative sizes, a product
// past 32 bits or an array too large to make).
MonoArray* Texture2D_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip)
{
    Texture2D* texture = ReadableRef(self);
    if (texture == nullptr)
        return nullptr;
    // Widened before multiplying: 65536 x 65536 is 4294967296 here, but would not fit in 32 bits.
    const int64_t count = int64_t(width) * int64_t(height);
    // The signs are tested one by one because two negative sizes give a positive product: -2 x -3
    // would otherwise pass as 6 pixels. The array limit is the tighter one: 20000 x 20000 =
    // 400000000 fits in 32 bits but exceeds 268435456, so it yields null.
    if (width < 0 || height < 0 || count > INT32_MAX || count > kMaxScriptArray)
        return nullptr;
    MonoArray* out = Scripting::NewArray(Scripting::FindEngineClass("Color"), uintptr_t(count));
    // A block with a zero side returns an empty array, not null. The read is skipped for it
    // because Elements would have no storage to hand over.
    if (out != nullptr && count != 0)
        texture->GetPixels(x, y, width, height, mip, 0, Elements<ColorRGBAf>(out));
    return out;
}

void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture2D* texture = ReadableRef(self);
    // The texture must be tested first, since CheckMip32 takes it by reference.
    if (texture == nullptr || !CheckMip32(*texture, mip, "SetPixels32"))
        return;
    // A null array raises nothing here, unlike in SetPixels; it reaches the texture as a null
    // pointer with length 0.
    texture->SetAllPixels32(mip, Elements<ColorRGBA32>(colors), LengthOf(colors));
}

void Texture2D_SetBlockOfPixels32(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                  MonoArray* colors, int32_t mip)
{
    Texture2D* texture = ReadableRef(self);
    if (texture == nullptr || !CheckMip32(*texture, mip, "SetPixels32"))
        return;
    const int64_t length = LengthOf(colors);
    const int64_t area = int64_t(width) * int64_t(height);
    // The array may be longer than the block but not shorter: a 4x4 block needs 16 colours, so 15
    // are reported and 20 are accepted. The 64-bit product keeps huge sizes from wrapping to a
    // small area that would seem to fit.
    if (area > length || area > INT32_MAX)
    {
        ORVEX_REPORT(kLogModeError, texture->GetInstanceID(),
                     "SetPixels32 failed: array of size %d cannot contain %dx%d area", int32_t(length), width, height);
        return;
    }
    texture->SetBlockOfPixels32(x, y, width, height, Elements<ColorRGBA32>(colors), length, mip);
}

MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t mip)
{
    Texture2D* texture = ReadableRef(self);
    if (texture == nullptr || !CheckMip32(*texture, mip, "GetPixels32"))
        return nullptr;
    const int32_t minimum = GetMinimumMipSizeForFormat(texture->GetTextureFormat());
    // Each level halves the size, and the format's minimum stops it from shrinking further. For a
    // 256x64 texture, level 3 is 32x8; level 7 shifts to 2x0, which a minimum of 4 lifts to 4x4,
    // so 16 colours. CheckMip32 has already ruled out a negative shift. These sizes set the
    // array's length, so they must agree with what GetPixels32 writes into it.
    const int32_t width = std::max(texture->GetDataWidth() >> mip, minimum);
    const int32_t height = std::max(texture->GetDataHeight() >> mip, minimum);
    const int64_t count = int64_t(width) * height;
    MonoArray* out = Scripting::NewArray(Scripting::FindEngineClass("Color32"), uintptr_t(count));
    if (out != nullptr)
        texture->GetPixels32(mip, Elements<ColorRGBA32>(out), int32_t(count));
    return out;
}

void Texture2D_ReadPixels(MonoObject* self, const ScriptRect* source, int32_t destinationX, int32_t destinationY,
                          bool recalculateMipMaps)
{
    Texture2D* texture = ReadableRef(self);
    if (texture == nullptr)
        return;
    const ScriptRect rect = Bindings::ReadStruct(source);
    // Without a graphics device there is no projection to ask about, so flip is false and
    // ReadPixels is still called.
    const bool flip = IsGfxDevice() && GetGfxDevice().GetInvertProjectionMatrix();
    // The casts drop the fraction toward zero, so a rectangle starting at 10.9 reads from 10.
    texture->ReadPixels(0, int32_t(rect.x), int32_t(rect.y), int32_t(rect.width), int32_t(rect.height), destinationX,
                        destinationY, flip, recalculateMipMaps);
}

// --- Raw pixel bytes ---------------------------------------------------------------

void LoadRawData(Texture2D& texture, const uint8_t* bytes, uint64_t size)
{
    // Shared by the array and pointer calls. Missing data is only logged, so a null or empty
    // script array raises no exception.
    if (bytes == nullptr || size == 0)
    {
        ORVEX_REPORT_TEXT(kLogModeError, texture.GetInstanceID(), "No texture data provided to LoadRawTextureData");
        return;
    }
    if (texture.LoadRawTextureData(bytes, size))
        return;
    // Reached only after a refused load, to find out why. If the image needs 1024 bytes and 1000
    // came, the exception is raised; a refusal with enough bytes, or with no texture data to
    // compare against, raises nothing here.
    const SharedTextureData* data = texture.GetTextureData();
    if (data != nullptr && size < data->imageSize)
        Scripting::RaiseOrvexException("LoadRawTextureData: not enough data provided (will result in overread).");
}

void Texture2D_LoadRawTextureData_ImplArray(MonoObject* self, MonoArray* data)
{
    if (Texture2D* texture = ReadableRef(self))
        LoadRawData(*texture, Elements<uint8_t>(data), uint64_t(LengthOf(data)));
}

// The script vouches for `size` bytes at `data`; no more than one image is
// copied, and a negative size reads as none.
void Texture2D_LoadRawTextureData_ImplPointer(MonoObject* self, const void* data, int32_t size)
{
    // The sign is tested before the cast because -1 turned straight into an unsigned 64-bit size
    // would become 18446744073709551615.
    if (Texture2D* texture = ReadableRef(self))
        LoadRawData(*texture, static_cast<const uint8_t*>(data), size > 0 ? uint64_t(size) : 0);
}

MonoArray* Texture2D_GetRawTextureData(MonoObject* self)
{
    // Uses GetRef and not ReadableRef, so an unreadable texture does not raise the readable
    // exception; what happens depends on whether pixel data is present.
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return nullptr;
    const SharedTextureData* data = texture->GetTextureData();
    const size_t size = data != nullptr ? size_t(data->imageSize) : 0;
    MonoArray* out = Scripting::NewArray(ByteClass(), size);
    if (out == nullptr)
        return nullptr;
    // Data that is present is returned whatever the readable flag says. The new array has exactly
    // imageSize bytes, so the copy fills it completely.
    if (size != 0)
    {
        std::memcpy(Elements<uint8_t>(out), data->data.data(), size);
        return out;
    }
    // Only a texture without data gets here. The script receives an empty array either way, and
    // the error is logged only when the texture is also unreadable.
    if (!texture->GetIsReadable())
        ORVEX_REPORT_TEXT(kLogModeError, texture->GetInstanceID(),
                          "Texture needs to be marked as Read/Write to be able to GetRawTextureData in player");
    return out;
}

// --- Encoding, compression and loading -----------------------------------------------

MonoArray* EncodeTo(MonoObject* self, int32_t kind, int32_t argument)
{
    Texture2D* texture = ReadableRef(self);
    if (texture == nullptr)
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!texture->EncodeTo(bytes, kind, argument))
        return nullptr;
    return NewBytes(bytes);
}

MonoArray* Texture2D_EncodeToPNG(MonoObject* self)
{
    return EncodeTo(self, 0, 0);
}

MonoArray* Texture2D_EncodeToJPG(MonoObject* self, int32_t quality)
{
    // Out-of-range qualities are pulled to the nearest end instead of being refused: 150 becomes
    // 100 and -5 becomes 0.
    return EncodeTo(self, 1, std::clamp(quality, 0, 100));
}

MonoArray* Texture2D_EncodeToEXR(MonoObject* self, int32_t flags)
{
    return EncodeTo(self, 2, flags);
}

void Texture2D_Compress(MonoObject* self, bool highQuality)
{
    // Readability is not tested here, so this call does not raise the readable exception.
    if (Texture2D* texture = GetRef<Texture2D>(self))
        texture->Compress(highQuality);
}

// A DXT texture (an unset stored format reading as 0 here) stays compressed
// at high quality; the decoder reports bad bytes itself.
bool Texture2D_LoadImage(MonoObject* self, MonoArray* data, bool markNonReadable)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return false;
    // The live format is asked for only when texture data exists; otherwise the stored format
    // decides.
    const TextureFormat format =
        texture->GetTextureData() != nullptr ? texture->GetTextureFormat() : texture->GetStoredFormat();
    const bool dxt = format == kTexFormatDXT1 || format == 11 || format == kTexFormatDXT5;
    // A null or empty array is passed on as a null pointer with length 0, leaving the refusal and
    // the false result to the decoder.
    return LoadImageIntoTexture(*texture, Elements<uint8_t>(data), size_t(LengthOf(data)),
                                dxt ? kImageCompressionHighQuality : kImageCompressionNone, markNonReadable);
}

// --- Atlases -----------------------------------------------------------------------

MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding, int32_t maximumSize,
                                  bool makeNoLongerReadable)
{
    // The wrapper the script calls on is the destination atlas; the array holds the sources. Only
    // the sources are tested for readability here.
    Texture2D* atlas = GetRef<Texture2D>(self);
    if (atlas == nullptr)
        return nullptr;
    if (textures == nullptr)
    {
        Scripting::RaiseArgumentNullException("textures");
        return nullptr;
    }
    const uintptr_t count = Scripting::GetArrayLength(textures);
    // One slot per script entry, in the same order, so that rectangle i belongs to texture i.
    std::vector<Texture2D*> natives(static_cast<size_t>(count), nullptr);
    for (uintptr_t i = 0; i < count; ++i)
    {
        auto* texture =
            static_cast<Texture2D*>(Bindings::GetNativePointer(Scripting::GetArrayElementObject(textures, i)));
        if (texture != nullptr && !texture->GetIsReadable())
        {
            ORVEX_REPORT_TEXT(kLogModeError, texture->GetInstanceID(),
                              "Texture atlas needs textures to have Readable flag set!");
            // An unreadable source is blanked and not removed. For {A, unreadable B, C} the list
            // becomes {A, null, C} and the script still gets three rectangles, with C's at index
            // 2.
            texture = nullptr;
        }
        natives[size_t(i)] = texture;
    }
    std::vector<TextureAtlasRect> rects(static_cast<size_t>(count));
    if (!PackTextures(*atlas, maximumSize, natives.data(), int32_t(count), rects.data(), padding, true,
                      makeNoLongerReadable))
        return nullptr;
    // The rectangles are handed over as raw elements of the script's Rect, so TextureAtlasRect
    // must keep the same size and field order as that type.
    return Bindings::NewValueArray(Scripting::FindEngineClass("Rect"), rects.data(), rects.size());
}

// The results list gets the rectangles (a new array of exactly their count
// when its own is shorter) and a new version; it is left as it was when the
// sizes do not fit.
bool GenerateAtlasInto(MonoArray* sizes, int32_t padding, int32_t atlasSize, MonoObject* results)
{
    if (sizes == nullptr || results == nullptr)
    {
        // When both arguments are null, the exception names "sizes".
        Scripting::RaiseArgumentNullException(sizes == nullptr ? "sizes" : "results");
        return false;
    }
    const size_t count = size_t(LengthOf(sizes));
    std::vector<TextureAtlasRect> rects;
    // The rectangles are built in a local vector, so a layout that does not fit returns before the
    // script's list has been touched.
    if (!GenerateAtlas(Elements<Vector2f>(sizes), count, padding, atlasSize, rects))
        return false;
    return Bindings::FillValueList(results, rects.data(), uint32_t(rects.size()), sizeof(TextureAtlasRect));
}

bool Texture2D_GenerateAtlasInternal(MonoArray* sizes, int32_t padding, int32_t atlasSize, MonoObject* results)
{
    return GenerateAtlasInto(sizes, padding, atlasSize, results);
}

// Ties the script-side method names to the functions above. Mono finds internal calls by these
// strings and does not check the C++ signature, so a renamed method or changed parameter list must
// be altered on the managed side as well.
void RegisterTexture2DBindings()
{
    // The bodies for get_mipmapCount and get_format come from the Bindings namespace, where other
    // texture classes can register them too.
    const BindingEntry entries[] = {
        {"get_whiteTexture", BindingFunction(&Texture2D_get_whiteTexture)},
        {"get_blackTexture", BindingFunction(&Texture2D_get_blackTexture)},
        {"Internal_Create", BindingFunction(&Texture2D_Internal_Create)},
        {"get_mipmapCount", BindingFunction(&Bindings::Texture2D_get_mipmapCount)},
        {"get_format", BindingFunction(&Bindings::Texture2D_get_format)},
        {"UpdateExternalTexture", BindingFunction(&Texture2D_UpdateExternalTexture)},
        {"Apply", BindingFunction(&Texture2D_Apply)},
        {"Resize", BindingFunction(&Texture2D_Resize)},
        {"Internal_ResizeWH", BindingFunction(&Texture2D_Internal_ResizeWH)},
        {"LoadRawTextureData_ImplArray", BindingFunction(&Texture2D_LoadRawTextureData_ImplArray)},
        {"LoadRawTextureData_ImplPointer", BindingFunction(&Texture2D_LoadRawTextureData_ImplPointer)},
        {"GetRawTextureData", BindingFunction(&Texture2D_GetRawTextureData)},
        {"INTERNAL_CALL_SetPixel", BindingFunction(&Texture2D_SetPixel)},
        {"INTERNAL_CALL_GetPixel", BindingFunction(&Texture2D_GetPixel)},
        {"INTERNAL_CALL_GetPixelBilinear", BindingFunction(&Texture2D_GetPixelBilinear)},
        {"SetPixels", BindingFunction(&Texture2D_SetPixels)},
        {"GetPixels", BindingFunction(&Texture2D_GetPixels)},
        {"SetAllPixels32", BindingFunction(&Texture2D_SetAllPixels32)},
        {"SetBlockOfPixels32", BindingFunction(&Texture2D_SetBlockOfPixels32)},
        {"GetPixels32", BindingFunction(&Texture2D_GetPixels32)},
        {"INTERNAL_CALL_ReadPixels", BindingFunction(&Texture2D_ReadPixels)},
        {"EncodeToPNG", BindingFunction(&Texture2D_EncodeToPNG)},
        {"EncodeToJPG", BindingFunction(&Texture2D_EncodeToJPG)},
        {"EncodeToEXR", BindingFunction(&Texture2D_EncodeToEXR)},
        {"INTERNAL_CALL_Compress", BindingFunction(&Texture2D_Compress)},
        {"LoadImage", BindingFunction(&Texture2D_LoadImage)},
        {"PackTextures", BindingFunction(&Texture2D_PackTextures)},
        {"GenerateAtlasInternal", BindingFunction(&Texture2D_GenerateAtlasInternal)},
    };
    RegisterBindings("OrvexEngine.Texture2D", entries);
}

// Nothing in this file calls RegisterTexture2DBindings directly. This object hands it over during
// static initialisation, under the same kCallsTexture group that the base Texture calls use.
const CoreInternalCallRegistration s_Texture2D(kCallsTexture, RegisterTexture2DBindings, "Texture2D");
} // namespace
