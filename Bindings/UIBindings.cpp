// The canvas UI module's registration (kModuleUI): its internal calls only
// (CanvasGroup's four values, CanvasRenderer's colour, clipping, mesh,
// materials, textures, cull, pop instruction, clear and depths); its
// initialise and clean-up are empty, the UI render manager being started by
// the UI wiring. Calls on a wrapper without a native component raise
// NullReferenceException; a mesh, material or texture argument may be null
// (it clears the value). Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

float CanvasGroup_get_alpha(MonoObject* self)
{
    CanvasGroup* group = GetRef<CanvasGroup>(self);
    return group != nullptr ? group->GetAlpha() : 0.0f;
}

void CanvasGroup_set_alpha(MonoObject* self, float alpha)
{
    if (CanvasGroup* group = GetRef<CanvasGroup>(self))
        group->SetAlpha(alpha);
}

// The three flags: one getter and one setter body each over the member
// functions.
template<bool (CanvasGroup::*Get)() const>
bool CanvasGroup_getFlag(MonoObject* self)
{
    CanvasGroup* group = GetRef<CanvasGroup>(self);
    return group != nullptr && (group->*Get)();
}

template<void (CanvasGroup::*Set)(bool)>
void CanvasGroup_setFlag(MonoObject* self, bool value)
{
    if (CanvasGroup* group = GetRef<CanvasGroup>(self))
        (group->*Set)(value);
}

void RegisterCanvasGroupBindings()
{
    const BindingEntry group[] = {
        {"get_alpha", BindingFunction(&CanvasGroup_get_alpha)},
        {"set_alpha", BindingFunction(&CanvasGroup_set_alpha)},
        {"get_interactable", BindingFunction(&CanvasGroup_getFlag<&CanvasGroup::GetInteractable>)},
        {"set_interactable", BindingFunction(&CanvasGroup_setFlag<&CanvasGroup::SetInteractable>)},
        {"get_blocksRaycasts", BindingFunction(&CanvasGroup_getFlag<&CanvasGroup::GetBlocksRaycasts>)},
        {"set_blocksRaycasts", BindingFunction(&CanvasGroup_setFlag<&CanvasGroup::SetBlocksRaycasts>)},
        {"get_ignoreParentGroups", BindingFunction(&CanvasGroup_getFlag<&CanvasGroup::GetIgnoreParentGroups>)},
        {"set_ignoreParentGroups", BindingFunction(&CanvasGroup_setFlag<&CanvasGroup::SetIgnoreParentGroups>)},
    };
    RegisterBindings("OrvexEngine.CanvasGroup", group);
}

// An engine-object argument: null for a null wrapper, a cleared one or
// another class.
template<class T>
T* ObjectArgument(MonoObject* argument)
{
    return dynamic_cast<T*>(static_cast<Object*>(Bindings::GetNativePointer(argument)));
}

void CanvasRenderer_INTERNAL_CALL_SetColor(MonoObject* self, const ColorRGBAf* color)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetColor(Bindings::ReadStruct(color));
}

void CanvasRenderer_INTERNAL_CALL_GetColor(MonoObject* self, ColorRGBAf* color)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        Bindings::WriteStruct(renderer->GetColor(), color);
}

float CanvasRenderer_GetAlpha(MonoObject* self)
{
    CanvasRenderer* renderer = GetRef<CanvasRenderer>(self);
    return renderer != nullptr ? renderer->GetAlpha() : 0.0f;
}

void CanvasRenderer_SetAlpha(MonoObject* self, float alpha)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetAlpha(alpha);
}

void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(MonoObject* self, const Rectf* rect)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
    {
        const Rectf value = Bindings::ReadStruct(rect);
        renderer->EnableRectClipping(Vector4f(value.x, value.y, value.width, value.height));
    }
}

void CanvasRenderer_DisableRectClipping(MonoObject* self)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->DisableRectClipping();
}

void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetMesh(ObjectArgument<Mesh>(mesh));
}

void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetTexture(ObjectArgument<Texture>(texture));
}

void CanvasRenderer_SetAlphaTexture(MonoObject* self, MonoObject* texture)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetAlphaTexture(ObjectArgument<Texture>(texture));
}

// The main and the pop lists share their bodies.
template<void (CanvasRenderer::*Set)(const Material*, int32_t)>
void CanvasRenderer_SetMaterialAt(MonoObject* self, MonoObject* material, int32_t index)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        (renderer->*Set)(ObjectArgument<Material>(material), index);
}

template<Material* (CanvasRenderer::*Get)(int32_t) const>
MonoObject* CanvasRenderer_GetMaterialAt(MonoObject* self, int32_t index)
{
    CanvasRenderer* renderer = GetRef<CanvasRenderer>(self);
    Material* material = renderer != nullptr ? (renderer->*Get)(index) : nullptr;
    return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr;
}

template<int32_t (CanvasRenderer::*Get)() const>
int32_t CanvasRenderer_getInt(MonoObject* self)
{
    CanvasRenderer* renderer = GetRef<CanvasRenderer>(self);
    return renderer != nullptr ? (renderer->*Get)() : 0;
}

template<void (CanvasRenderer::*Set)(int32_t)>
void CanvasRenderer_setInt(MonoObject* self, int32_t value)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        (renderer->*Set)(value);
}

template<bool (CanvasRenderer::*Get)() const>
bool CanvasRenderer_getFlag(MonoObject* self)
{
    CanvasRenderer* renderer = GetRef<CanvasRenderer>(self);
    return renderer != nullptr && (renderer->*Get)();
}

template<void (CanvasRenderer::*Set)(bool)>
void CanvasRenderer_setFlag(MonoObject* self, bool value)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        (renderer->*Set)(value);
}

void CanvasRenderer_Clear(MonoObject* self)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->Clear();
}

void RegisterCanvasRendererBindings()
{
    const BindingEntry renderer[] = {
        {"INTERNAL_CALL_SetColor", BindingFunction(&CanvasRenderer_INTERNAL_CALL_SetColor)},
        {"INTERNAL_CALL_GetColor", BindingFunction(&CanvasRenderer_INTERNAL_CALL_GetColor)},
        {"GetAlpha", BindingFunction(&CanvasRenderer_GetAlpha)},
        {"SetAlpha", BindingFunction(&CanvasRenderer_SetAlpha)},
        {"INTERNAL_CALL_EnableRectClipping", BindingFunction(&CanvasRenderer_INTERNAL_CALL_EnableRectClipping)},
        {"DisableRectClipping", BindingFunction(&CanvasRenderer_DisableRectClipping)},
        {"get_hasRectClipping", BindingFunction(&CanvasRenderer_getFlag<&CanvasRenderer::HasRectClipping>)},
        {"SetMesh", BindingFunction(&CanvasRenderer_SetMesh)},
        {"get_materialCount", BindingFunction(&CanvasRenderer_getInt<&CanvasRenderer::GetMaterialCount>)},
        {"set_materialCount", BindingFunction(&CanvasRenderer_setInt<&CanvasRenderer::SetMaterialCount>)},
        {"get_popMaterialCount", BindingFunction(&CanvasRenderer_getInt<&CanvasRenderer::GetPopMaterialCount>)},
        {"set_popMaterialCount", BindingFunction(&CanvasRenderer_setInt<&CanvasRenderer::SetPopMaterialCount>)},
        {"SetMaterial", BindingFunction(&CanvasRenderer_SetMaterialAt<&CanvasRenderer::SetMaterial>)},
        {"GetMaterial", BindingFunction(&CanvasRenderer_GetMaterialAt<&CanvasRenderer::GetMaterial>)},
        {"SetPopMaterial", BindingFunction(&CanvasRenderer_SetMaterialAt<&CanvasRenderer::SetPopMaterial>)},
        {"GetPopMaterial", BindingFunction(&CanvasRenderer_GetMaterialAt<&CanvasRenderer::GetPopMaterial>)},
        {"SetTexture", BindingFunction(&CanvasRenderer_SetTexture)},
        {"SetAlphaTexture", BindingFunction(&CanvasRenderer_SetAlphaTexture)},
        {"get_cull", BindingFunction(&CanvasRenderer_getFlag<&CanvasRenderer::GetCull>)},
        {"set_cull", BindingFunction(&CanvasRenderer_setFlag<&CanvasRenderer::SetCull>)},
        {"get_hasPopInstruction", BindingFunction(&CanvasRenderer_getFlag<&CanvasRenderer::GetHasPopInstruction>)},
        {"set_hasPopInstruction", BindingFunction(&CanvasRenderer_setFlag<&CanvasRenderer::SetHasPopInstruction>)},
        {"Clear", BindingFunction(&CanvasRenderer_Clear)},
        {"get_hasMoved", BindingFunction(&CanvasRenderer_getFlag<&CanvasRenderer::HasMoved>)},
        {"get_relativeDepth", BindingFunction(&CanvasRenderer_getInt<&CanvasRenderer::GetRelativeDepth>)},
        {"get_absoluteDepth", BindingFunction(&CanvasRenderer_getInt<&CanvasRenderer::GetAbsoluteDepth>)},
    };
    RegisterBindings("OrvexEngine.CanvasRenderer", renderer);
}

void RegisterUIInternalCalls()
{
    RegisterCanvasGroupBindings();
    RegisterCanvasRendererBindings();
}

ModuleEntryPoints UIEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterUIInternalCalls;
    return entries;
}

const ModuleRegistration s_UIModule(kModuleUI, UIEntryPoints());
} // namespace
