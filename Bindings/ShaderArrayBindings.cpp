// The property-array internal calls of OrvexEngine.Material and
// OrvexEngine.Shader (the global values): floats, vectors, colours and
// matrices set from arrays (and colours from a List<Color>) and read back
// into new arrays or the caller's lists. Names are property identifiers
// (Shader.PropertyToID); the material and global setters take the whole
// array; the property sheet caps arrays at 1023
// elements with its warning. Getters answer null (arrays) or an empty list
// for a name never set. Main thread.
//
// Registration: the shader group's Material and Shader entries each hold
// the one registrar of ShaderBindings.cpp, so every call here registers
// through the graphics group's MaterialPropertyBlock entry
// (MaterialPropertyBlockBindings.cpp), the property-sheet class they share.

#include <algorithm>
#include <cstdint>

#include "Bindings/ShaderArrayBindings.h"

#include "Bindings/BindingHelpers.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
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

// Local shorthand for the shared size rule defined further down, so the setters and getters here
// use the same element stride as the other callers of that function.
uint32_t ElementSize(ShaderPropertyKind kind)
{
    return Bindings::PropertyArrayElementSize(kind);
}

// The managed class of each property kind's elements.
MonoClass* ElementClass(ShaderPropertyKind kind, bool colors)
{
    // The colors flag matters for the vector kind alone; floats and matrices get the same class
    // whatever its value.
    if (kind == kShaderPropertyFloat)
        return g_MonoFunctions.mono_get_single_class();
    // Color and Vector4 both hold four floats, 16 bytes, so this choice changes the managed type
    // and leaves the data and the stride as they are.
    if (kind == kShaderPropertyVector)
        return Scripting::FindEngineClass(colors ? "Color" : "Vector4");
    return Scripting::FindEngineClass("Matrix4x4");
}

// Points into the global shading context, which keeps ownership of the sheet. The result is null
// without a context; the setter below tests for that, and the two read helpers treat it like a
// property that was not found.
ShaderPropertySheet* GlobalSheet()
{
    ShadingContext* context = ShadingContext::GetGlobal();
    return context != nullptr ? &context->values : nullptr;
}

// --- Material -----------------------------------------------------------------------------

// The whole managed array's elements (its own length as the count), or an
// ArgumentException for a null array or one of another element type.
const void* WholeArrayValues(MonoArray* values, ShaderPropertyKind kind, int32_t& count)
{
    // The managed length is wider than int32_t, so it is clamped before the cast: a length of
    // 2147483648 becomes 2147483647 instead of turning negative. A null array counts as 0.
    count = values != nullptr ? int32_t(std::min<uintptr_t>(Scripting::GetArrayLength(values), INT32_MAX)) : 0;
    const void* elements = Bindings::ValueArrayElements(values, uint64_t(count), ElementSize(kind));
    // A null array has count 0 as well, so null, empty and mismatched arrays all end in this one
    // exception.
    if (elements == nullptr || count == 0)
        Scripting::RaiseArgumentException("The values array is null, empty or of another element type");
    // Control can come back here after the raise, so the null result is what tells the caller to
    // stop. It also covers an empty array whose element pointer is not null.
    return count != 0 ? elements : nullptr;
}

// Kind is a template argument, so each instantiation compiles just one of the three setter calls,
// and the cast there matches the element size that was checked.
template<ShaderPropertyKind Kind>
void Material_SetArray(MonoObject* self, int32_t name, MonoArray* values)
{
    // The wrapper is tested before the array, so a call with both missing reports the null
    // reference and not the argument.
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

// Takes a managed list instead of an array. The element size of 16 is one colour of four floats,
// stored through the vector setter. When no elements come back, nothing is stored and this
// function raises no exception of its own.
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

// Colors picks the class of the returned array, Color[] or Vector4[]; the property is looked up by
// Kind either way.
template<ShaderPropertyKind Kind, bool Colors>
MonoArray* Material_GetArray(MonoObject* self, int32_t name)
{
    Material* material = GetRef<Material>(self);
    return material != nullptr ? Bindings::NewPropertyArray(&material->GetProperties(), name, Kind, Colors) : nullptr;
}

// Has no colour flag because the elements go into a list the caller already made, so no managed
// class has to be chosen.
template<ShaderPropertyKind Kind>
void Material_GetArrayList(MonoObject* self, int32_t name, MonoObject* list)
{
    if (Material* material = GetRef<Material>(self))
        Bindings::FillPropertyList(&material->GetProperties(), name, Kind, list);
}

// --- Shader (global values) ---------------------------------------------------------------

template<ShaderPropertyKind Kind>
void Shader_SetGlobalArray(int32_t name, MonoArray* values)
{
    // The array is checked before the sheet, so a bad array raises its exception even when there
    // is no global context to store into.
    int32_t count = 0;
    const void* elements = WholeArrayValues(values, Kind, count);
    ShaderPropertySheet* sheet = GlobalSheet();
    if (elements != nullptr && sheet != nullptr)
        sheet->SetArrayProperty(name, Kind, elements, count);
}

template<ShaderPropertyKind Kind>
MonoArray* Shader_GetGlobalArray(int32_t name)
{
    // The flag is false because the global calls have no colour getter; vectors come back as
    // Vector4[].
    return Bindings::NewPropertyArray(GlobalSheet(), name, Kind, false);
}

template<ShaderPropertyKind Kind>
void Shader_GetGlobalArrayList(int32_t name, MonoObject* list)
{
    Bindings::FillPropertyList(GlobalSheet(), name, Kind, list);
}

// The cast drops the function's type, so nothing here checks a signature against its managed
// declaration. A template with two arguments needs its own parentheses when passed in, since its
// comma would otherwise split the macro argument.
#define CALL(function) reinterpret_cast<const void*>(&function)

// Paired by position with kArrayFunctions: index 2, SetColorArrayImpl, is served by the third
// function there. A new call goes at the same index in both tables, before the closing null.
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
    nullptr,
};
// Both tables hold pointers of one size, so equal byte sizes mean equal entry counts. Swapped
// entries still pass this check.
static_assert(sizeof(kArrayNames) == sizeof(kArrayFunctions), "one function per name");

} // namespace

// Counts floats of 4 bytes: one for a float, four for a vector, sixteen for a matrix. Any kind
// other than float and vector gets the matrix size.
uint32_t Bindings::PropertyArrayElementSize(ShaderPropertyKind kind)
{
    return kind == kShaderPropertyFloat ? 4u : kind == kShaderPropertyVector ? 16u : 64u;
}

MonoArray* Bindings::NewPropertyArray(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, bool colors)
{
    int32_t count = 0;
    const void* values = sheet != nullptr ? sheet->FindValue(name, kind, count) : nullptr;
    // A missing property and a stored one without elements give the same answer, so callers can't
    // tell them apart.
    if (values == nullptr || count <= 0)
        return nullptr;
    // Class and size both derive from kind and must agree: three vectors are 3 x 16 = 48 bytes in
    // an array of three Color or Vector4.
    return Bindings::NewValueArrayOf(ElementClass(kind, colors), values, uint32_t(count), ElementSize(kind));
}

void Bindings::FillPropertyList(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, MonoObject* list)
{
    // Tested before the lookup, so a null list raises even when the sheet or the property is
    // missing.
    if (list == nullptr)
    {
        Scripting::RaiseArgumentNullException("values");
        return;
    }
    int32_t count = 0;
    const void* values = sheet != nullptr ? sheet->FindValue(name, kind, count) : nullptr;
    // A negative count has to become 0 before the unsigned cast below, where -1 would turn into
    // 4294967295.
    if (values == nullptr || count < 0)
        count = 0;
    Bindings::FillValueList(list, values, uint32_t(count), ElementSize(kind));
}

void RegisterShaderPropertyArrayBindings()
{
    // Hands over both tables together; the null at the end of each marks where the entries stop.
    RegisterInternalCallTable(InternalCallTable{kArrayNames, kArrayFunctions});
}

// The macros of this file end with it.
#undef CALL
