// The property-array internal calls of OrvexEngine.Material,
// OrvexEngine.Shader (the global values) and OrvexEngine.MaterialPropertyBlock
// (in its least form: a script-owned property sheet, made by InitBlock and
// released by DestroyBlock from the finalizer): floats, vectors, colours and
// matrices set from arrays (and colours from a List<Color>) and read back
// into new arrays or the caller's lists, and the texture identifier a block
// holds for a name (0 when none). Names are property identifiers
// (Shader.PropertyToID); the material and global setters take the whole
// array, the block's counts are checked against the managed arrays before
// any element is read; the property sheet caps arrays at 1023
// elements with its warning. Getters answer null (arrays) or an empty list
// for a name never set. Main thread.
//
// Registration: the shader group's Material and Shader entries each hold
// the one registrar of ShaderBindings.cpp, so every call here registers
// through the graphics group's MaterialPropertyBlock entry, the
// property-sheet class they share.

#include <algorithm>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
using Bindings::GetRef;

// The element bytes and managed class of each property kind.
uint32_t ElementSize(ShaderPropertyKind kind)
{
    return kind == kShaderPropertyFloat ? 4u : kind == kShaderPropertyVector ? 16u : 64u;
}

MonoClass* ElementClass(ShaderPropertyKind kind, bool colors)
{
    if (kind == kShaderPropertyFloat)
        return g_MonoFunctions.mono_get_single_class();
    if (kind == kShaderPropertyVector)
        return Scripting::FindEngineClass(colors ? "Color" : "Vector4");
    return Scripting::FindEngineClass("Matrix4x4");
}

// The array's first element for `count` elements of the kind, or an
// ArgumentException (null returned).
const void* ArrayValues(MonoArray* values, int32_t count, ShaderPropertyKind kind)
{
    const void* elements =
        count > 0 ? Bindings::ValueArrayElements(values, uint64_t(count), ElementSize(kind)) : nullptr;
    if (elements == nullptr && count > 0)
        Scripting::RaiseArgumentException("The values array holds fewer than %d elements", count);
    if (count < 0)
        Scripting::RaiseArgumentException("The values count (%d) is negative", count);
    return elements;
}

ShaderPropertySheet* GlobalSheet()
{
    ShadingContext* context = ShadingContext::GetGlobal();
    return context != nullptr ? &context->values : nullptr;
}

MonoArray* NewArrayOf(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, bool colors)
{
    int32_t count = 0;
    const void* values = sheet != nullptr ? sheet->FindValue(name, kind, count) : nullptr;
    if (values == nullptr || count <= 0)
        return nullptr;
    return Bindings::NewValueArrayOf(ElementClass(kind, colors), values, uint32_t(count), ElementSize(kind));
}

void FillList(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, MonoObject* list)
{
    if (list == nullptr)
    {
        Scripting::RaiseArgumentNullException("values");
        return;
    }
    int32_t count = 0;
    const void* values = sheet != nullptr ? sheet->FindValue(name, kind, count) : nullptr;
    if (values == nullptr || count < 0)
        count = 0;
    Bindings::FillValueList(list, values, uint32_t(count), ElementSize(kind));
}

// --- Material -----------------------------------------------------------------------------

// The whole managed array's elements (its own length as the count), or an
// ArgumentException for a null array or one of another element type.
const void* WholeArrayValues(MonoArray* values, ShaderPropertyKind kind, int32_t& count)
{
    count = values != nullptr ? int32_t(std::min<uintptr_t>(Scripting::GetArrayLength(values), INT32_MAX)) : 0;
    const void* elements = Bindings::ValueArrayElements(values, uint64_t(count), ElementSize(kind));
    if (elements == nullptr || count == 0)
        Scripting::RaiseArgumentException("The values array is null, empty or of another element type");
    return count != 0 ? elements : nullptr;
}

template<ShaderPropertyKind Kind>
void Material_SetArray(MonoObject* self, int32_t name, MonoArray* values)
{
    Material* material = GetRef<Material>(self);
    if (material == nullptr)
        return;
    int32_t count = 0;
    const void* elements = WholeArrayValues(values, Kind, count);
    if (elements == nullptr)
        return;
    if constexpr (Kind == kShaderPropertyFloat)
        material->SetFloatArray(name, static_cast<const float*>(elements), count);
    else if constexpr (Kind == kShaderPropertyVector)
        material->SetVectorArray(name, static_cast<const Vector4f*>(elements), count);
    else
        material->SetMatrixArray(name, static_cast<const Matrix4x4f*>(elements), count);
}

void Material_SetColorArrayImplList(MonoObject* self, int32_t name, MonoObject* values)
{
    Material* material = GetRef<Material>(self);
    if (material == nullptr)
        return;
    uint32_t count = 0;
    const void* elements = Bindings::ValueListElements(values, 16, count);
    if (elements != nullptr)
        material->SetVectorArray(name, static_cast<const Vector4f*>(elements), int32_t(count));
}

template<ShaderPropertyKind Kind, bool Colors>
MonoArray* Material_GetArray(MonoObject* self, int32_t name)
{
    Material* material = GetRef<Material>(self);
    return material != nullptr ? NewArrayOf(&material->GetProperties(), name, Kind, Colors) : nullptr;
}

template<ShaderPropertyKind Kind>
void Material_GetArrayList(MonoObject* self, int32_t name, MonoObject* list)
{
    if (Material* material = GetRef<Material>(self))
        FillList(&material->GetProperties(), name, Kind, list);
}

// --- MaterialPropertyBlock ---------------------------------------------------------------

ShaderPropertySheet* BlockOf(MonoObject* self)
{
    return Bindings::GetOwnedRef<ShaderPropertySheet>(self);
}

void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader));
}

// Runs on the finalizer thread: the sheet is the block's alone.
void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(Bindings::GetNativePointer(self));
    if (sheet == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    sheet->Release();
}

template<ShaderPropertyKind Kind>
void MaterialPropertyBlock_SetArray(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    ShaderPropertySheet* sheet = BlockOf(self);
    if (sheet == nullptr)
        return;
    if (const void* elements = ArrayValues(values, count, Kind))
        sheet->SetArrayProperty(name, Kind, elements, count);
}

template<ShaderPropertyKind Kind>
MonoArray* MaterialPropertyBlock_GetArray(MonoObject* self, int32_t name)
{
    ShaderPropertySheet* sheet = BlockOf(self);
    return sheet != nullptr ? NewArrayOf(sheet, name, Kind, false) : nullptr;
}

template<ShaderPropertyKind Kind>
void MaterialPropertyBlock_GetArrayList(MonoObject* self, int32_t name, MonoObject* list)
{
    if (ShaderPropertySheet* sheet = BlockOf(self))
        FillList(sheet, name, Kind, list);
}

int32_t MaterialPropertyBlock_GetTextureImpl(MonoObject* self, int32_t name)
{
    ShaderPropertySheet* sheet = BlockOf(self);
    return sheet != nullptr ? sheet->GetTextureId(name) : 0;
}

// --- Shader (global values) ---------------------------------------------------------------

template<ShaderPropertyKind Kind>
void Shader_SetGlobalArray(int32_t name, MonoArray* values)
{
    int32_t count = 0;
    const void* elements = WholeArrayValues(values, Kind, count);
    ShaderPropertySheet* sheet = GlobalSheet();
    if (elements != nullptr && sheet != nullptr)
        sheet->SetArrayProperty(name, Kind, elements, count);
}

template<ShaderPropertyKind Kind>
MonoArray* Shader_GetGlobalArray(int32_t name)
{
    return NewArrayOf(GlobalSheet(), name, Kind, false);
}

template<ShaderPropertyKind Kind>
void Shader_GetGlobalArrayList(int32_t name, MonoObject* list)
{
    FillList(GlobalSheet(), name, Kind, list);
}

#define CALL(function) reinterpret_cast<const void*>(&function)

const char* const kArrayNames[] = {
    "OrvexEngine.Material::SetFloatArrayImpl",
    "OrvexEngine.Material::SetVectorArrayImpl",
    "OrvexEngine.Material::SetColorArrayImpl",
    "OrvexEngine.Material::SetColorArrayImplList",
    "OrvexEngine.Material::SetMatrixArrayImpl",
    "OrvexEngine.Material::GetFloatArrayImpl",
    "OrvexEngine.Material::GetVectorArrayImpl",
    "OrvexEngine.Material::GetColorArrayImpl",
    "OrvexEngine.Material::GetMatrixArrayImpl",
    "OrvexEngine.Material::GetFloatArrayImplList",
    "OrvexEngine.Material::GetVectorArrayImplList",
    "OrvexEngine.Material::GetColorArrayImplList",
    "OrvexEngine.Material::GetMatrixArrayImplList",
    "OrvexEngine.Shader::SetGlobalFloatArrayImpl",
    "OrvexEngine.Shader::SetGlobalVectorArrayImpl",
    "OrvexEngine.Shader::SetGlobalMatrixArrayImpl",
    "OrvexEngine.Shader::GetGlobalFloatArrayImpl",
    "OrvexEngine.Shader::GetGlobalVectorArrayImpl",
    "OrvexEngine.Shader::GetGlobalMatrixArrayImpl",
    "OrvexEngine.Shader::GetGlobalFloatArrayImplList",
    "OrvexEngine.Shader::GetGlobalVectorArrayImplList",
    "OrvexEngine.Shader::GetGlobalMatrixArrayImplList",
    "OrvexEngine.MaterialPropertyBlock::InitBlock",
    "OrvexEngine.MaterialPropertyBlock::DestroyBlock",
    "OrvexEngine.MaterialPropertyBlock::SetFloatArrayImpl",
    "OrvexEngine.MaterialPropertyBlock::SetVectorArrayImpl",
    "OrvexEngine.MaterialPropertyBlock::SetMatrixArrayImpl",
    "OrvexEngine.MaterialPropertyBlock::GetFloatArrayImpl",
    "OrvexEngine.MaterialPropertyBlock::GetVectorArrayImpl",
    "OrvexEngine.MaterialPropertyBlock::GetMatrixArrayImpl",
    "OrvexEngine.MaterialPropertyBlock::GetFloatArrayImplList",
    "OrvexEngine.MaterialPropertyBlock::GetVectorArrayImplList",
    "OrvexEngine.MaterialPropertyBlock::GetMatrixArrayImplList",
    "OrvexEngine.MaterialPropertyBlock::GetTextureImpl",
    nullptr,
};
const void* const kArrayFunctions[] = {
    CALL(Material_SetArray<kShaderPropertyFloat>),
    CALL(Material_SetArray<kShaderPropertyVector>),
    // Colours travel as four floats, like vectors.
    CALL(Material_SetArray<kShaderPropertyVector>),
    CALL(Material_SetColorArrayImplList),
    CALL(Material_SetArray<kShaderPropertyMatrix>),
    CALL((Material_GetArray<kShaderPropertyFloat, false>)),
    CALL((Material_GetArray<kShaderPropertyVector, false>)),
    CALL((Material_GetArray<kShaderPropertyVector, true>)),
    CALL((Material_GetArray<kShaderPropertyMatrix, false>)),
    CALL(Material_GetArrayList<kShaderPropertyFloat>),
    CALL(Material_GetArrayList<kShaderPropertyVector>),
    CALL(Material_GetArrayList<kShaderPropertyVector>),
    CALL(Material_GetArrayList<kShaderPropertyMatrix>),
    CALL(Shader_SetGlobalArray<kShaderPropertyFloat>),
    CALL(Shader_SetGlobalArray<kShaderPropertyVector>),
    CALL(Shader_SetGlobalArray<kShaderPropertyMatrix>),
    CALL(Shader_GetGlobalArray<kShaderPropertyFloat>),
    CALL(Shader_GetGlobalArray<kShaderPropertyVector>),
    CALL(Shader_GetGlobalArray<kShaderPropertyMatrix>),
    CALL(Shader_GetGlobalArrayList<kShaderPropertyFloat>),
    CALL(Shader_GetGlobalArrayList<kShaderPropertyVector>),
    CALL(Shader_GetGlobalArrayList<kShaderPropertyMatrix>),
    CALL(MaterialPropertyBlock_InitBlock),
    CALL(MaterialPropertyBlock_DestroyBlock),
    CALL(MaterialPropertyBlock_SetArray<kShaderPropertyFloat>),
    CALL(MaterialPropertyBlock_SetArray<kShaderPropertyVector>),
    CALL(MaterialPropertyBlock_SetArray<kShaderPropertyMatrix>),
    CALL(MaterialPropertyBlock_GetArray<kShaderPropertyFloat>),
    CALL(MaterialPropertyBlock_GetArray<kShaderPropertyVector>),
    CALL(MaterialPropertyBlock_GetArray<kShaderPropertyMatrix>),
    CALL(MaterialPropertyBlock_GetArrayList<kShaderPropertyFloat>),
    CALL(MaterialPropertyBlock_GetArrayList<kShaderPropertyVector>),
    CALL(MaterialPropertyBlock_GetArrayList<kShaderPropertyMatrix>),
    CALL(MaterialPropertyBlock_GetTextureImpl),
    nullptr,
};
static_assert(sizeof(kArrayNames) == sizeof(kArrayFunctions), "one function per name");

void RegisterPropertyArrayBindings()
{
    RegisterInternalCallTable(InternalCallTable{kArrayNames, kArrayFunctions});
}

const CoreInternalCallRegistration s_PropertyArrays(kCallsGraphics, RegisterPropertyArrayBindings,
                                                    "MaterialPropertyBlock");
} // namespace
