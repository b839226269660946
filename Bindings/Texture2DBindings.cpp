// The internal calls of OrvexEngine.Texture2D (its core group): creation,
// Apply, pixel reads and writes in float and 32-bit colours, reading back
// the render target, encoding to PNG, JPEG and EXR, run-time compression,
// loading PNG or JPEG bytes, and the atlas calls (PackTextures,
// GenerateAtlasInternal). Array lengths come from the runtime and every
// native call re-checks width x height against them in 64 bits. Every call on
// a wrapper without a native texture raises NullReferenceException. Main
// thread.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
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

struct ScriptRect
{
    float x, y, width, height;
};

template<class T>
T* Elements(MonoArray* array)
{
    if (array == nullptr || Scripting::GetArrayLength(array) == 0)
        return nullptr;
    return reinterpret_cast<T*>(Scripting::GetArrayElementPtr(array, 0, int(sizeof(T))));
}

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

// --- Creation and upload ---------------------------------------------------------

void Texture2D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format, bool mipmap,
                               bool linear, void* nativeTexture)
{
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return;
    texture->Reset();
    const uint32_t flags = mipmap ? uint32_t(kTextureCreateMipMap) : 0u;
    if (!texture->InitTexture(width, height, TextureFormat(format), flags, 1, -1, nativeTexture))
    {
        DestroyAndFreeObject(texture);
        Scripting::RaiseOrvexException("Failed to create texture because of invalid parameters.");
        return;
    }
    texture->SetStoredColorSpace(linear ? 0 : 1);
    texture->AwakeAfterLoad(0);
    Scripting::ConnectScriptingWrapperToObject(self, texture);
}

void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    if (Texture2D* texture = GetRef<Texture2D>(self))
        texture->ApplyFromScript(updateMipmaps, makeNoLongerReadable);
}

// --- Pixels ------------------------------------------------------------------------

void Texture2D_SetPixel(MonoObject* self, int32_t image, int32_t x, int32_t y, const ColorRGBAf* color)
{
    if (Texture2D* texture = GetRef<Texture2D>(self))
        texture->SetPixel(image, x, y, Bindings::ReadStruct(color));
}

void Texture2D_GetPixel(MonoObject* self, int32_t image, int32_t x, int32_t y, ColorRGBAf* out)
{
    if (Texture2D* texture = GetRef<Texture2D>(self))
        Bindings::WriteStruct(texture->GetPixel(image, x, y), out);
}

void Texture2D_GetPixelBilinear(MonoObject* self, int32_t image, float u, float v, ColorRGBAf* out)
{
    if (Texture2D* texture = GetRef<Texture2D>(self))
        Bindings::WriteStruct(texture->GetPixelBilinear(image, u, v), out);
}

void Texture2D_SetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, MonoArray* colors,
                         int32_t mip, int32_t image)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return;
    if (colors == nullptr)
    {
        Scripting::RaiseArgumentNullException("colors");
        return;
    }
    texture->SetPixels(x, y, width, height, Elements<ColorRGBAf>(colors), size_t(LengthOf(colors)), mip, image);
}

MonoArray* Texture2D_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip,
                               int32_t image)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return nullptr;
    const int64_t count = int64_t(width) * int64_t(height);
    if (width < 0 || height < 0 || count > kMaxScriptArray)
    {
        Scripting::RaiseArgumentException("GetPixels block of %d x %d is out of range", width, height);
        return nullptr;
    }
    MonoArray* out = Scripting::NewArray(Scripting::FindEngineClass("Color"), uintptr_t(count));
    if (out != nullptr && count != 0)
        texture->GetPixels(x, y, width, height, mip, image, Elements<ColorRGBAf>(out));
    return out;
}

void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return;
    if (colors == nullptr)
    {
        Scripting::RaiseArgumentNullException("colors");
        return;
    }
    texture->SetAllPixels32(mip, Elements<ColorRGBA32>(colors), LengthOf(colors));
}

void Texture2D_SetBlockOfPixels32(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                  MonoArray* colors, int32_t mip)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return;
    if (colors == nullptr)
    {
        Scripting::RaiseArgumentNullException("colors");
        return;
    }
    texture->SetBlockOfPixels32(x, y, width, height, Elements<ColorRGBA32>(colors), LengthOf(colors), mip);
}

MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t mip)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return nullptr;
    if (mip < 0 || mip > 30)
    {
        Scripting::RaiseArgumentException("Invalid mip level %d", mip);
        return nullptr;
    }
    int32_t width = std::max(texture->GetDataWidth() >> mip, 1);
    int32_t height = std::max(texture->GetDataHeight() >> mip, 1);
    const TextureFormat format = texture->GetTextureFormat();
    if (IsAnyCompressedTextureFormat(format))
    {
        width = std::max(width, GetMinimumMipSizeForFormat(format));
        height = std::max(height, GetMinimumMipSizeForFormat(format));
    }
    const int64_t count = int64_t(width) * height;
    MonoArray* out = Scripting::NewArray(Scripting::FindEngineClass("Color32"), uintptr_t(count));
    if (out != nullptr)
        texture->GetPixels32(mip, Elements<ColorRGBA32>(out), int32_t(count));
    return out;
}

void Texture2D_ReadPixels(MonoObject* self, const ScriptRect* source, int32_t destinationX, int32_t destinationY,
                          bool recalculateMipMaps)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return;
    const ScriptRect rect = Bindings::ReadStruct(source);
    const bool flip = IsGfxDevice() && GetGfxDevice().GetInvertProjectionMatrix();
    texture->ReadPixels(0, int32_t(rect.x), int32_t(rect.y), int32_t(rect.width), int32_t(rect.height), destinationX,
                        destinationY, flip, recalculateMipMaps);
}

// --- Encoding, compression and loading -----------------------------------------------

MonoArray* EncodeTo(MonoObject* self, int32_t kind, int32_t argument)
{
    Texture2D* texture = GetRef<Texture2D>(self);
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
    return EncodeTo(self, 1, quality);
}

MonoArray* Texture2D_EncodeToEXR(MonoObject* self, int32_t flags)
{
    return EncodeTo(self, 2, flags);
}

void Texture2D_Compress(MonoObject* self, bool highQuality)
{
    if (Texture2D* texture = GetRef<Texture2D>(self))
        texture->Compress(highQuality);
}

bool Texture2D_LoadImage(MonoObject* self, MonoArray* data, bool markNonReadable)
{
    Texture2D* texture = GetRef<Texture2D>(self);
    if (texture == nullptr)
        return false;
    return LoadImageIntoTexture(*texture, Elements<uint8_t>(data), size_t(LengthOf(data)), kImageCompressionNone,
                                markNonReadable);
}

// --- Atlases -----------------------------------------------------------------------

MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding, int32_t maximumSize,
                                  bool makeNoLongerReadable)
{
    Texture2D* atlas = GetRef<Texture2D>(self);
    if (atlas == nullptr)
        return nullptr;
    if (textures == nullptr)
    {
        Scripting::RaiseArgumentNullException("textures");
        return nullptr;
    }
    const uintptr_t count = Scripting::GetArrayLength(textures);
    std::vector<Texture2D*> natives(static_cast<size_t>(count), nullptr);
    for (uintptr_t i = 0; i < count; ++i)
    {
        auto* texture =
            static_cast<Texture2D*>(Bindings::GetNativePointer(Scripting::GetArrayElementObject(textures, i)));
        if (texture != nullptr && !texture->GetIsReadable())
        {
            ORVEX_REPORT_TEXT(kLogModeError, texture->GetInstanceID(),
                              "Texture atlas needs textures to have Readable flag set!");
            texture = nullptr;
        }
        natives[size_t(i)] = texture;
    }
    std::vector<TextureAtlasRect> rects(static_cast<size_t>(count));
    if (!PackTextures(*atlas, maximumSize, natives.data(), int32_t(count), rects.data(), padding, true,
                      makeNoLongerReadable))
        return nullptr;
    return Bindings::NewValueArray(Scripting::FindEngineClass("Rect"), rects.data(), rects.size());
}

// The script list's backing array and count, found by field name.
struct ScriptList
{
    MonoObject* list = nullptr;
    MonoClassField* items = nullptr;
    MonoClassField* size = nullptr;
};

bool GenerateAtlasInto(MonoArray* sizes, int32_t padding, int32_t atlasSize, MonoObject* results)
{
    if (sizes == nullptr || results == nullptr)
    {
        Scripting::RaiseArgumentNullException(sizes == nullptr ? "sizes" : "results");
        return false;
    }
    MonoClass* listClass = g_MonoFunctions.mono_object_get_class(results);
    MonoClassField* itemsField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_size");
    if (itemsField == nullptr || sizeField == nullptr)
    {
        Scripting::RaiseArgumentException("results is not a List<Rect>");
        return false;
    }
    const size_t count = size_t(LengthOf(sizes));
    std::vector<TextureAtlasRect> rects;
    if (!GenerateAtlas(Elements<Vector2f>(sizes), count, padding, atlasSize, rects))
        return false;
    MonoArray* items = nullptr;
    g_MonoFunctions.mono_field_get_value(results, itemsField, &items);
    if (items == nullptr || Scripting::GetArrayLength(items) < count)
    {
        items = Scripting::NewArray(Scripting::FindEngineClass("Rect"), count);
        if (items == nullptr)
            return false;
        g_MonoFunctions.mono_field_set_value(results, itemsField, items);
    }
    if (count != 0)
        std::memcpy(Scripting::GetArrayElementPtr(items, 0, int(sizeof(TextureAtlasRect))), rects.data(),
                    count * sizeof(TextureAtlasRect));
    int32_t size = int32_t(count);
    g_MonoFunctions.mono_field_set_value(results, sizeField, &size);
    return true;
}

bool Texture2D_GenerateAtlasInternal(MonoArray* sizes, int32_t padding, int32_t atlasSize, MonoObject* results)
{
    return GenerateAtlasInto(sizes, padding, atlasSize, results);
}

void RegisterTexture2DBindings()
{
    const BindingEntry entries[] = {
        {"Internal_Create", BindingFunction(&Texture2D_Internal_Create)},
        {"Apply", BindingFunction(&Texture2D_Apply)},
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

const CoreInternalCallRegistration s_Texture2D(kCallsTexture, RegisterTexture2DBindings, "Texture2D");
} // namespace
