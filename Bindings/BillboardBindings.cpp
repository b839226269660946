// The internal calls of OrvexEngine.BillboardAsset and
// OrvexEngine.BillboardRenderer (group kCallsBillboard): a new asset made
// from script, its size (an equal value changes nothing), counts, material,
// the three arrays as new arrays or into a script's list (its array kept
// when long enough), set from arrays or from a list's first size items, the
// material properties for a camera into a MaterialPropertyBlock, and the
// renderer's asset. Calls on a wrapper without a native object raise
// NullReferenceException; null arrays and lists raise
// ArgumentNullException, a missing block or camera NullReferenceException
// "GetRef". Main thread.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

// Gives the script object self its native half. If Produce yields nothing, self stays unconnected,
// and later calls on it end in the NullReferenceException raised by GetRef.
void BillboardAsset_Internal_Create(MonoObject* self)
{
    BillboardAsset* asset = static_cast<BillboardAsset*>(
        Object::Produce(&BillboardAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (asset == nullptr)
        return;
    // The order matters: Reset and AwakeAfterLoad finish first, and the wrapper is connected last,
    // so script cannot reach a half set up asset through self.
    asset->Reset();
    asset->AwakeAfterLoad(kAwakeModeAddComponent);
    Scripting::ConnectScriptingWrapperToObject(self, asset);
}

// The getter is a template argument because a registered call is a bare function pointer with
// nowhere to carry data. Each instantiation, such as GetSize<&BillboardAsset::GetWidth>, is a
// separate function with the same signature.
template<float (BillboardAsset::*Get)() const>
float GetSize(MonoObject* self)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    // A null asset means GetRef has already raised, so 0.0f only gives the function something to
    // return.
    return asset != nullptr ? (asset->*Get)() : 0.0f;
}
template<void (BillboardAsset::*Set)(float)>
void SetSize(MonoObject* self, float value)
{
    // The value is passed on as it came; comparing it with the present one is left to the setter.
    if (BillboardAsset* asset = GetRef<BillboardAsset>(self))
        (asset->*Set)(value);
}
template<int32_t (BillboardAsset::*Get)() const>
int32_t GetCount(MonoObject* self)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    return asset != nullptr ? (asset->*Get)() : 0;
}

MonoObject* BillboardAsset_get_material(MonoObject* self)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    // The asset holds a reference rather than the object itself, so Resolve must look the Material
    // up before a wrapper can be asked for.
    return asset != nullptr ? Scripting::ScriptingWrapperFor(asset->GetMaterial().Resolve()) : nullptr;
}
void BillboardAsset_set_material(MonoObject* self, MonoObject* material)
{
    // Only self goes through GetRef. The material is not tested here, so passing none raises
    // nothing in this function, and the PPtr is built from whatever NativeObjectOf returns.
    if (BillboardAsset* asset = GetRef<BillboardAsset>(self))
        asset->SetMaterial(PPtr<Material>(NativeObjectOf<Material>(material)));
}

// The element classes of the three arrays.
template<class T>
MonoClass* ElementClass();
// The primary template has no body, so a new element type needs its own specialization before
// GetArray can be used with it. The managed class must have the same size and layout as T, because
// GetArray passes sizeof(T) as the element size.
template<>
MonoClass* ElementClass<Vector4f>()
{
    return Scripting::FindEngineClass("Vector4");
}
template<>
MonoClass* ElementClass<Vector2f>()
{
    return Scripting::FindEngineClass("Vector2");
}
// Unlike the two vector classes, this one is a core library type, so it is looked up there with
// its namespace as the second argument.
template<>
MonoClass* ElementClass<uint16_t>()
{
    return Scripting::FindCorlibClass("UInt16", "System");
}

// A new managed array of the native values (empty for no data).
template<class T, const dynamic_array<T>& (BillboardAsset::*Get)() const>
MonoArray* GetArray(MonoObject* self)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    if (asset == nullptr)
        return nullptr;
    const dynamic_array<T>& values = (asset->*Get)();
    // The size is a count of elements, with the bytes per element beside it: three indices are
    // passed as 3 and 2, not as 6 bytes.
    return Bindings::NewValueArrayOf(ElementClass<T>(), values.data(), uint32_t(values.size()), uint32_t(sizeof(T)));
}

// The native values into the script's list (its array kept when long
// enough; its size and version set).
template<class T, const dynamic_array<T>& (BillboardAsset::*Get)() const>
void GetList(MonoObject* self, MonoObject* list)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    if (asset == nullptr)
        return;
    // A reference avoids a second copy; the values are read straight from the asset's own storage
    // while the list is filled.
    const dynamic_array<T>& values = (asset->*Get)();
    Bindings::FillValueList(list, values.data(), uint32_t(values.size()), uint32_t(sizeof(T)));
}

template<class T, void (BillboardAsset::*Set)(const T*, int32_t), const char* Parameter>
void SetArray(MonoObject* self, MonoArray* values)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    if (asset == nullptr)
        return;
    // Self is checked before the argument, so a call that lacks both raises only the
    // NullReferenceException. The return is needed because raising does not by itself leave this
    // function.
    if (values == nullptr)
    {
        Scripting::RaiseArgumentNullException(Parameter);
        return;
    }
    // This temporary buffer is freed when the function returns, so Set has to copy the values and
    // must not keep the pointer. The count is capped because Set takes an int32_t: 3,000,000,000
    // would otherwise turn into -1,294,967,296, and is passed as 2,147,483,647 instead.
    dynamic_array<T> copied(kMemTempAlloc);
    Bindings::CopyArrayArgument(values, copied);
    (asset->*Set)(copied.data(), int32_t(std::min<uint32_t>(copied.size(), 0x7FFFFFFF)));
}

// The list's first size items (size checked against its array; a list that
// fails the check gives none).
template<class T, void (BillboardAsset::*Set)(const T*, int32_t), const char* Parameter>
void SetList(MonoObject* self, MonoObject* list)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    if (asset == nullptr)
        return;
    if (list == nullptr)
    {
        Scripting::RaiseArgumentNullException(Parameter);
        return;
    }
    // ValueListElements fills count by reference. A list holding 6 items in an array of 8 gives 6,
    // so the unused tail of the array is never copied.
    uint32_t count = 0;
    const void* elements = Bindings::ValueListElements(list, uint32_t(sizeof(T)), count);
    dynamic_array<T> copied(kMemTempAlloc);
    // The new elements can stay uninitialized because the copy below overwrites all of them. With
    // a count of 0 the copy is skipped, since memcpy must not be given a null pointer even for
    // zero bytes, but Set is still called with 0.
    copied.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(copied.data(), elements, size_t(count) * sizeof(T));
    (asset->*Set)(copied.data(), int32_t(std::min<uint32_t>(count, 0x7FFFFFFF)));
}

// These are named arrays because a string literal cannot be a template argument. SetArray and
// SetList take them as Parameter, the name reported when the argument is null.
constexpr char kImageTexCoords[] = "imageTexCoords";
constexpr char kVertices[] = "vertices";
constexpr char kIndices[] = "indices";

void BillboardAsset_MakeMaterialProperties(MonoObject* self, MonoObject* block, MonoObject* camera)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    if (asset == nullptr)
        return;
    // The asset writes directly into the sheet behind the script's block, so nothing has to be
    // copied back afterwards.
    ShaderPropertySheet* sheet = Bindings::GetOwnedRef<ShaderPropertySheet>(block);
    if (sheet == nullptr)
        return;
    Camera* target = NativeObjectOf<Camera>(camera);
    // NativeObjectOf reports a missing camera by returning null, so the exception is raised by
    // hand here, before the pointer is turned into a reference.
    if (target == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("GetRef");
        return;
    }
    asset->MakeMaterialProperties(*sheet, *target);
}

MonoObject* BillboardRenderer_get_billboard(MonoObject* self)
{
    BillboardRenderer* renderer = GetRef<BillboardRenderer>(self);
    return renderer != nullptr ? Scripting::ScriptingWrapperFor(renderer->GetBillboard()) : nullptr;
}
void BillboardRenderer_set_billboard(MonoObject* self, MonoObject* billboard)
{
    // As with the material, a missing billboard is not treated as an error here; only a missing
    // renderer raises.
    if (BillboardRenderer* renderer = GetRef<BillboardRenderer>(self))
        renderer->SetBillboard(PPtr<BillboardAsset>(NativeObjectOf<BillboardAsset>(billboard)));
}

void RegisterBillboardAssetBindings()
{
    // Each name has to match the managed method's name, and the compiler cannot check that.
    // Functions with different signatures share this one table, so a changed parameter list must
    // also be matched by hand on the managed side. The table is local and is gone once this
    // function returns.
    const BindingEntry asset[] = {
        {"Internal_Create", BindingFunction(&BillboardAsset_Internal_Create)},
        {"get_width", BindingFunction(&GetSize<&BillboardAsset::GetWidth>)},
        {"set_width", BindingFunction(&SetSize<&BillboardAsset::SetWidth>)},
        {"get_height", BindingFunction(&GetSize<&BillboardAsset::GetHeight>)},
        {"set_height", BindingFunction(&SetSize<&BillboardAsset::SetHeight>)},
        {"get_bottom", BindingFunction(&GetSize<&BillboardAsset::GetBottom>)},
        {"set_bottom", BindingFunction(&SetSize<&BillboardAsset::SetBottom>)},
        {"get_imageCount", BindingFunction(&GetCount<&BillboardAsset::GetImageCount>)},
        {"get_vertexCount", BindingFunction(&GetCount<&BillboardAsset::GetVertexCount>)},
        {"get_indexCount", BindingFunction(&GetCount<&BillboardAsset::GetIndexCount>)},
        {"get_material", BindingFunction(&BillboardAsset_get_material)},
        {"set_material", BindingFunction(&BillboardAsset_set_material)},
        {"GetImageTexCoords", BindingFunction(&GetArray<Vector4f, &BillboardAsset::GetImageTexCoords>)},
        {"GetImageTexCoordsInternal", BindingFunction(&GetList<Vector4f, &BillboardAsset::GetImageTexCoords>)},
        {"SetImageTexCoords",
         BindingFunction(&SetArray<Vector4f, &BillboardAsset::SetImageTexCoords, kImageTexCoords>)},
        {"SetImageTexCoordsInternalList",
         BindingFunction(&SetList<Vector4f, &BillboardAsset::SetImageTexCoords, kImageTexCoords>)},
        {"GetVertices", BindingFunction(&GetArray<Vector2f, &BillboardAsset::GetVertices>)},
        {"GetVerticesInternal", BindingFunction(&GetList<Vector2f, &BillboardAsset::GetVertices>)},
        {"SetVertices", BindingFunction(&SetArray<Vector2f, &BillboardAsset::SetVertices, kVertices>)},
        {"SetVerticesInternalList", BindingFunction(&SetList<Vector2f, &BillboardAsset::SetVertices, kVertices>)},
        {"GetIndices", BindingFunction(&GetArray<uint16_t, &BillboardAsset::GetIndices>)},
        {"GetIndicesInternal", BindingFunction(&GetList<uint16_t, &BillboardAsset::GetIndices>)},
        {"SetIndices", BindingFunction(&SetArray<uint16_t, &BillboardAsset::SetIndices, kIndices>)},
        {"SetIndicesInternalList", BindingFunction(&SetList<uint16_t, &BillboardAsset::SetIndices, kIndices>)},
        {"MakeMaterialProperties", BindingFunction(&BillboardAsset_MakeMaterialProperties)},
    };
    RegisterBindings("OrvexEngine.BillboardAsset", asset);
}

void RegisterBillboardRendererBindings()
{
    const BindingEntry renderer[] = {
        {"get_billboard", BindingFunction(&BillboardRenderer_get_billboard)},
        {"set_billboard", BindingFunction(&BillboardRenderer_set_billboard)},
    };
    RegisterBindings("OrvexEngine.BillboardRenderer", renderer);
}

// These two objects are constructed during static initialization and hand over the registration
// functions, which have no other caller because they sit in an unnamed namespace.
const CoreInternalCallRegistration s_BillboardAsset(kCallsBillboard, RegisterBillboardAssetBindings, "BillboardAsset");
const CoreInternalCallRegistration s_BillboardRenderer(kCallsBillboard, RegisterBillboardRendererBindings,
                                                       "BillboardRenderer");
} // namespace
