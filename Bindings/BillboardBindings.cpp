// The internal calls of OrvexEngine.BillboardAsset and
// OrvexEngine.BillboardRenderer (group kCallsBillboard): a new asset made
// from script, its size (an equal value changes nothing), counts, material,
// the three arrays (the managed side passes an array of the count to fill;
// the native side copies what fits), the material properties for a camera
// into a MaterialPropertyBlock, and the renderer's asset. Calls on a wrapper
// without a native object raise NullReferenceException; null arrays, blocks
// and cameras raise ArgumentNullException. Main thread.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Mono/InternalCallRegistration.h"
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

void BillboardAsset_Internal_Create(MonoObject* self)
{
    BillboardAsset* asset = static_cast<BillboardAsset*>(
        Object::Produce(&BillboardAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (asset == nullptr)
        return;
    asset->Reset();
    asset->AwakeAfterLoad(0);
    Scripting::ConnectScriptingWrapperToObject(self, asset);
}

template<float (BillboardAsset::*Get)() const>
float GetSize(MonoObject* self)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    return asset != nullptr ? (asset->*Get)() : 0.0f;
}
template<void (BillboardAsset::*Set)(float)>
void SetSize(MonoObject* self, float value)
{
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
    return asset != nullptr ? Scripting::ScriptingWrapperFor(asset->GetMaterial().Resolve()) : nullptr;
}
void BillboardAsset_set_material(MonoObject* self, MonoObject* material)
{
    if (BillboardAsset* asset = GetRef<BillboardAsset>(self))
        asset->SetMaterial(PPtr<Material>(NativeObjectOf<Material>(material)));
}

// Fills the managed array (made by the caller with the current count) with
// what fits of the native one.
template<class T, const dynamic_array<T>& (BillboardAsset::*Get)() const>
void GetArray(MonoObject* self, MonoArray* out)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    if (asset == nullptr)
        return;
    if (out == nullptr)
    {
        Scripting::RaiseArgumentNullException("array");
        return;
    }
    const dynamic_array<T>& values = (asset->*Get)();
    const uintptr_t count = std::min<uintptr_t>(Scripting::GetArrayLength(out), values.size());
    if (count != 0)
        std::memcpy(Scripting::GetArrayElementPtr(out, 0, int(sizeof(T))), values.data(), size_t(count) * sizeof(T));
}
template<class T, void (BillboardAsset::*Set)(const T*, int32_t)>
void SetArray(MonoObject* self, MonoArray* values)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    if (asset == nullptr)
        return;
    if (values == nullptr)
    {
        Scripting::RaiseArgumentNullException("array");
        return;
    }
    dynamic_array<T> copied(kMemTempAlloc);
    Bindings::CopyArrayArgument(values, copied);
    (asset->*Set)(copied.data(), int32_t(std::min<uint32_t>(copied.size(), 0x7FFFFFFF)));
}

void BillboardAsset_MakeMaterialProperties(MonoObject* self, MonoObject* block, MonoObject* camera)
{
    BillboardAsset* asset = GetRef<BillboardAsset>(self);
    if (asset == nullptr)
        return;
    ShaderPropertySheet* sheet =
        block != nullptr ? static_cast<ShaderPropertySheet*>(Bindings::GetNativePointer(block)) : nullptr;
    if (sheet == nullptr)
    {
        Scripting::RaiseArgumentNullException("block");
        return;
    }
    Camera* target = NativeObjectOf<Camera>(camera);
    if (target == nullptr)
    {
        Scripting::RaiseArgumentNullException("camera");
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
    if (BillboardRenderer* renderer = GetRef<BillboardRenderer>(self))
        renderer->SetBillboard(PPtr<BillboardAsset>(NativeObjectOf<BillboardAsset>(billboard)));
}

void RegisterBillboardAssetBindings()
{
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
        {"GetImageTexCoordsImpl", BindingFunction(&GetArray<Vector4f, &BillboardAsset::GetImageTexCoords>)},
        {"SetImageTexCoords", BindingFunction(&SetArray<Vector4f, &BillboardAsset::SetImageTexCoords>)},
        {"GetVerticesImpl", BindingFunction(&GetArray<Vector2f, &BillboardAsset::GetVertices>)},
        {"SetVertices", BindingFunction(&SetArray<Vector2f, &BillboardAsset::SetVertices>)},
        {"GetIndicesImpl", BindingFunction(&GetArray<uint16_t, &BillboardAsset::GetIndices>)},
        {"SetIndices", BindingFunction(&SetArray<uint16_t, &BillboardAsset::SetIndices>)},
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

const CoreInternalCallRegistration s_BillboardAsset(kCallsBillboard, RegisterBillboardAssetBindings, "BillboardAsset");
const CoreInternalCallRegistration s_BillboardRenderer(kCallsBillboard, RegisterBillboardRendererBindings,
                                                       "BillboardRenderer");
} // namespace
