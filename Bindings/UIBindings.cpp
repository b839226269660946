// The canvas UI module's registration (kModuleUI): its internal calls only
// (CanvasGroup's four values); its initialise and clean-up are empty, the
// UI render manager being started by the UI wiring. Calls on a wrapper
// without a native component raise NullReferenceException. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/UI/CanvasGroup.h"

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

void RegisterUIInternalCalls()
{
    RegisterCanvasGroupBindings();
}

ModuleEntryPoints UIEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterUIInternalCalls;
    return entries;
}

const ModuleRegistration s_UIModule(kModuleUI, UIEntryPoints());
} // namespace
