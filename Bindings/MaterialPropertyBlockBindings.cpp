// The internal calls of OrvexEngine.MaterialPropertyBlock: a script-owned
// property sheet in the wrapper's first field, made by InitBlock and dropped
// by DestroyBlock (from the finalizer, or a script's Dispose), which clears
// the field so a second call does nothing. Every other call starts from the
// sheet and raises NullReferenceException "GetRef" without one (the
// ExtractArrayFromList helper takes no block).
//
// Names are property identifiers (the managed side interns strings).
// Scalar getters search only their own kind, so a float is never read as a
// vector; a missing name reads as 0, (0, 0, 0, 0) or the identity matrix.
// Textures are stored as device texture identifiers and read back through
// the texture-identifier map, so a destroyed texture reads as null. Array
// setters take the length from the managed array itself (the sheet caps it
// at 1023 with its warning).
//
// The sheet's reference count is atomic: renderers and command buffers keep
// their own references to the same sheet, and the finalizer thread may drop
// the block's. Main thread otherwise.

#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Bindings/ShaderArrayBindings.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

ShaderPropertySheet* SheetOf(MonoObject* self)
{
    return Bindings::GetOwnedRef<ShaderPropertySheet>(self);
}

void Block_DestroyBlock(MonoObject* self);

// A second InitBlock (a script can call it through reflection) drops the
// sheet the block held first.
void Block_InitBlock(MonoObject* self)
{
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    Block_DestroyBlock(self);
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader));
}

// The field is cleared before the reference goes, so a finalizer after a
// script's Dispose finds nothing to drop.
void Block_DestroyBlock(MonoObject* self)
{
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(Bindings::GetNativePointer(self));
    if (sheet == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    sheet->Release();
}

bool Block_get_isEmpty(MonoObject* self)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    return sheet != nullptr && sheet->GetPropertyCount() == 0;
}

void Block_Clear(MonoObject* self)
{
    if (ShaderPropertySheet* sheet = SheetOf(self))
        sheet->Clear(true);
}

void Block_SetFloatImpl(MonoObject* self, int32_t name, float value)
{
    if (ShaderPropertySheet* sheet = SheetOf(self))
        sheet->SetFloat(name, value);
}

void Block_SetVectorImpl(MonoObject* self, int32_t name, const Vector4f* value)
{
    if (ShaderPropertySheet* sheet = SheetOf(self))
        sheet->SetVector(name, ReadStruct(value), 0);
}

// The sheet keeps colours flagged, converted for the active colour space.
void Block_SetColorImpl(MonoObject* self, int32_t name, const ColorRGBAf* value)
{
    if (ShaderPropertySheet* sheet = SheetOf(self))
    {
        const ColorRGBAf color = ReadStruct(value);
        sheet->SetVector(name, Vector4f(color.r, color.g, color.b, color.a), kShaderPropertyFlagColor);
    }
}

void Block_SetMatrixImpl(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    if (ShaderPropertySheet* sheet = SheetOf(self))
        sheet->SetMatrix(name, ReadStruct(value));
}

// A null (or destroyed) texture clears the name's texture.
void Block_SetTextureImpl(MonoObject* self, int32_t name, MonoObject* textureWrapper)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    if (sheet == nullptr)
        return;
    const Texture* texture = ObjectBindingSupport::NativeObjectOf<Texture>(textureWrapper);
    if (texture != nullptr)
        sheet->SetTextureId(name, texture->GetTextureID(), texture->GetDimension());
    else
        sheet->SetTextureId(name, 0, 0);
}

// The buffer's device handle; 0 for none or a released one.
void Block_SetBufferImpl(MonoObject* self, int32_t name, MonoObject* bufferWrapper)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    if (sheet == nullptr)
        return;
    const ComputeBuffer* buffer = static_cast<const ComputeBuffer*>(Bindings::GetNativePointer(bufferWrapper));
    sheet->SetBuffer(name, buffer != nullptr ? buffer->GetID() : ComputeBufferID(0));
}

// The managed array's own length is the count; an array of another element
// size (a script can hand any array through reflection) is refused.
template<ShaderPropertyKind Kind>
void Block_SetArrayImpl(MonoObject* self, int32_t name, MonoArray* values)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    if (sheet == nullptr)
        return;
    if (values == nullptr)
    {
        Scripting::RaiseArgumentNullException("values");
        return;
    }
    const uintptr_t length = Scripting::GetArrayLength(values);
    if (length == 0)
    {
        Scripting::RaiseArgumentException("Zero-sized array is not allowed.");
        return;
    }
    const uint32_t elementSize = Bindings::PropertyArrayElementSize(Kind);
    const void* elements = Bindings::ValueArrayElements(values, length, elementSize);
    if (elements == nullptr)
    {
        Scripting::RaiseArgumentException("The values array does not hold %u-byte elements", elementSize);
        return;
    }
    // The sheet cuts anything above its limit, so the count only has to fit.
    sheet->SetArrayProperty(name, Kind, elements, length > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(length));
}

float Block_GetFloatImpl(MonoObject* self, int32_t name)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    if (sheet == nullptr)
        return 0.0f;
    const int32_t index = sheet->FindIndex(name, kShaderPropertyFloat);
    return index >= 0 ? sheet->GetFloatByIndex(index) : 0.0f;
}

void Block_GetVectorImpl(MonoObject* self, int32_t name, Vector4f* out)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    if (sheet == nullptr)
        return;
    const int32_t index = sheet->FindIndex(name, kShaderPropertyVector);
    WriteStruct(index >= 0 ? sheet->GetVectorByIndex(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f), out);
}

void Block_GetMatrixImpl(MonoObject* self, int32_t name, Matrix4x4f* out)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    if (sheet == nullptr)
        return;
    int32_t count = 0;
    const void* value = sheet->FindValue(name, kShaderPropertyMatrix, count);
    Matrix4x4f matrix; // identity
    if (value != nullptr && count > 0)
        std::memcpy(&matrix, value, sizeof(matrix));
    WriteStruct(matrix, out);
}

// Through the texture-identifier map: 0, or an identifier whose texture is
// gone, reads as null.
MonoObject* Block_GetTextureImpl(MonoObject* self, int32_t name)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    if (sheet == nullptr)
        return nullptr;
    const TextureID id = sheet->GetTextureId(name);
    return id != 0 ? Scripting::ScriptingWrapperFor(Texture::FindTextureByID(id)) : nullptr;
}

template<ShaderPropertyKind Kind>
MonoArray* Block_GetArrayImpl(MonoObject* self, int32_t name)
{
    ShaderPropertySheet* sheet = SheetOf(self);
    return sheet != nullptr ? Bindings::NewPropertyArray(sheet, name, Kind, false) : nullptr;
}

template<ShaderPropertyKind Kind>
void Block_GetArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    if (ShaderPropertySheet* sheet = SheetOf(self))
        Bindings::FillPropertyList(sheet, name, Kind, list);
}

// A List<T>'s backing array (longer than the list when it has spare
// capacity); null for a null list or an object without one.
MonoObject* Block_ExtractArrayFromList(MonoObject* list)
{
    if (list == nullptr)
        return nullptr;
    MonoClassField* items =
        g_MonoFunctions.mono_class_get_field_from_name(g_MonoFunctions.mono_object_get_class(list), "_items");
    if (items == nullptr)
        return nullptr;
    MonoObject* array = nullptr;
    std::memcpy(&array, reinterpret_cast<const char*>(list) + g_MonoFunctions.mono_field_get_offset(items),
                sizeof(array));
    return array;
}

void RegisterMaterialPropertyBlockBindings()
{
    const BindingEntry entries[] = {
        {"InitBlock", BindingFunction(&Block_InitBlock)},
        {"DestroyBlock", BindingFunction(&Block_DestroyBlock)},
        {"get_isEmpty", BindingFunction(&Block_get_isEmpty)},
        {"Clear", BindingFunction(&Block_Clear)},
        {"SetFloatImpl", BindingFunction(&Block_SetFloatImpl)},
        {"INTERNAL_CALL_SetVectorImpl", BindingFunction(&Block_SetVectorImpl)},
        {"INTERNAL_CALL_SetColorImpl", BindingFunction(&Block_SetColorImpl)},
        {"INTERNAL_CALL_SetMatrixImpl", BindingFunction(&Block_SetMatrixImpl)},
        {"SetTextureImpl", BindingFunction(&Block_SetTextureImpl)},
        {"SetBufferImpl", BindingFunction(&Block_SetBufferImpl)},
        {"SetFloatArrayImpl", BindingFunction(&Block_SetArrayImpl<kShaderPropertyFloat>)},
        {"SetVectorArrayImpl", BindingFunction(&Block_SetArrayImpl<kShaderPropertyVector>)},
        {"SetMatrixArrayImpl", BindingFunction(&Block_SetArrayImpl<kShaderPropertyMatrix>)},
        {"GetFloatImpl", BindingFunction(&Block_GetFloatImpl)},
        {"INTERNAL_CALL_GetVectorImpl", BindingFunction(&Block_GetVectorImpl)},
        {"INTERNAL_CALL_GetMatrixImpl", BindingFunction(&Block_GetMatrixImpl)},
        {"GetTextureImpl", BindingFunction(&Block_GetTextureImpl)},
        {"GetFloatArrayImpl", BindingFunction(&Block_GetArrayImpl<kShaderPropertyFloat>)},
        {"GetVectorArrayImpl", BindingFunction(&Block_GetArrayImpl<kShaderPropertyVector>)},
        {"GetMatrixArrayImpl", BindingFunction(&Block_GetArrayImpl<kShaderPropertyMatrix>)},
        {"GetFloatArrayImplList", BindingFunction(&Block_GetArrayImplList<kShaderPropertyFloat>)},
        {"GetVectorArrayImplList", BindingFunction(&Block_GetArrayImplList<kShaderPropertyVector>)},
        {"GetMatrixArrayImplList", BindingFunction(&Block_GetArrayImplList<kShaderPropertyMatrix>)},
        {"ExtractArrayFromList", BindingFunction(&Block_ExtractArrayFromList)},
    };
    RegisterBindings("OrvexEngine.MaterialPropertyBlock", entries);
    // The material and global-value arrays share the block's property-sheet entry.
    RegisterShaderPropertyArrayBindings();
}

const CoreInternalCallRegistration s_MaterialPropertyBlock(kCallsGraphics, RegisterMaterialPropertyBlockBindings,
                                                           "MaterialPropertyBlock");
} // namespace
