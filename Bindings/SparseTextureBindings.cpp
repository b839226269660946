// The internal calls of OrvexEngine.SparseTexture (its slot of the texture
// group): creation by the constructor's Internal_Create (a refused creation
// destroys the texture again and raises the engine exception), the tile
// size and created state, and tile uploads from Color32 or raw bytes (a null
// array releases the tile, as UnloadTile does). The texture logs every
// refused tile. A wrapper without a native object raises
// NullReferenceException. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/TextureBindings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/SparseTexture.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

void SparseTexture_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                   bool linear)
{
    SparseTexture* texture = static_cast<SparseTexture*>(
        Object::Produce(&SparseTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return;
    texture->Reset();
    if (!texture->InitTexture(width, height, TextureFormat(format), mipCount, linear))
    {
        // Awoken like a made one, then destroyed: no native object stays.
        texture->AwakeAfterLoad(Bindings::kAwakeFromScript);
        DestroyAndFreeObject(texture);
        Scripting::RaiseOrvexException("Failed to create sparse texture because of invalid parameters.");
        return;
    }
    if (self != nullptr)
        Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeAfterLoad(Bindings::kAwakeFromScript);
}

int32_t SparseTexture_get_tileWidth(MonoObject* self)
{
    SparseTexture* texture = GetRef<SparseTexture>(self);
    return texture != nullptr ? texture->GetTileWidth() : 0;
}

int32_t SparseTexture_get_tileHeight(MonoObject* self)
{
    SparseTexture* texture = GetRef<SparseTexture>(self);
    return texture != nullptr ? texture->GetTileHeight() : 0;
}

bool SparseTexture_get_isCreated(MonoObject* self)
{
    SparseTexture* texture = GetRef<SparseTexture>(self);
    return texture != nullptr && texture->IsCreated();
}

// The first element and length of a managed array of `elementSize`-byte
// values; null for a null or empty array.
const void* ArrayData(MonoArray* array, int elementSize, size_t& count)
{
    count = array != nullptr ? size_t(Scripting::GetArrayLength(array)) : 0;
    return count != 0 ? Scripting::GetArrayElementPtr(array, 0, elementSize) : nullptr;
}

void SparseTexture_UpdateTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip, MonoArray* colors)
{
    SparseTexture* texture = GetRef<SparseTexture>(self);
    if (texture == nullptr)
        return;
    size_t count = 0;
    const void* data = ArrayData(colors, int(sizeof(ColorRGBA32)), count);
    texture->UpdateTile(tileX, tileY, mip, static_cast<const ColorRGBA32*>(data), count);
}

void SparseTexture_UpdateTileRaw(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip, MonoArray* bytes)
{
    SparseTexture* texture = GetRef<SparseTexture>(self);
    if (texture == nullptr)
        return;
    size_t count = 0;
    const void* data = ArrayData(bytes, 1, count);
    texture->UploadTile(tileX, tileY, mip, static_cast<const uint8_t*>(data), count);
}

void SparseTexture_UnloadTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip)
{
    SparseTexture* texture = GetRef<SparseTexture>(self);
    if (texture != nullptr)
        texture->UploadTile(tileX, tileY, mip, nullptr, 0);
}

void RegisterSparseTextureBindings()
{
    const BindingEntry entries[] = {
        {"Internal_Create", BindingFunction(&SparseTexture_Internal_Create)},
        {"get_tileWidth", BindingFunction(&SparseTexture_get_tileWidth)},
        {"get_tileHeight", BindingFunction(&SparseTexture_get_tileHeight)},
        {"get_isCreated", BindingFunction(&SparseTexture_get_isCreated)},
        {"UpdateTile", BindingFunction(&SparseTexture_UpdateTile)},
        {"UpdateTileRaw", BindingFunction(&SparseTexture_UpdateTileRaw)},
        {"UnloadTile", BindingFunction(&SparseTexture_UnloadTile)},
    };
    RegisterBindings("OrvexEngine.SparseTexture", entries);
}

const CoreInternalCallRegistration s_SparseTexture(kCallsTexture, RegisterSparseTextureBindings, "SparseTexture");
} // namespace
