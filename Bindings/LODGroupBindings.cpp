// The internal calls of OrvexEngine.LODGroup (group kCallsLODGroup): the
// enabled flag, reference point and size, level count, fade mode and
// animation, the static cross-fade animation duration of the global manager
// (a value not above 0 raises ArgumentException "Duration must be
// positive."), RecalculateBounds, ForceLOD and the level lists. A managed
// LOD is (float screenRelativeHeight, float fadeTransitionWidth, Renderer[]
// renderers) in that order; SetLODs keeps the renderers as instance
// identifiers (0 for null elements) and lets the group cut, clamp or refuse
// the list. Calls on a wrapper without a native group raise
// NullReferenceException. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// The managed LOD value (sequential layout; the collector does not move
// objects, so the array's address is stored as it is).
struct ManagedLOD
{
    // ElementOf steps through the managed array by the size of this struct, so the fields must
    // keep the order and sizes of the managed value. With 8-byte pointers that is 4 + 4 + 8 = 16
    // bytes, and element 2 starts at byte 32.
    float screenRelativeHeight;
    float fadeTransitionWidth;
    MonoArray* renderers;
};

bool LODGroup_get_enabled(MonoObject* self)
{
    LODGroup* group = GetRef<LODGroup>(self);
    // The null test guards the call, and false is only a filler result when there is no group.
    return group != nullptr && group->GetEnabled();
}

void LODGroup_set_enabled(MonoObject* self, bool enabled)
{
    if (LODGroup* group = GetRef<LODGroup>(self))
        group->SetEnabled(enabled);
}

// The result travels through the pointer; without a group the caller's vector is left unwritten.
void LODGroup_INTERNAL_get_localReferencePoint(MonoObject* self, Vector3f* value)
{
    if (LODGroup* group = GetRef<LODGroup>(self))
        Bindings::WriteStruct(group->GetLocalReferencePoint(), value);
}

void LODGroup_INTERNAL_set_localReferencePoint(MonoObject* self, const Vector3f* value)
{
    if (LODGroup* group = GetRef<LODGroup>(self))
        group->SetLocalReferencePoint(Bindings::ReadStruct(value));
}

float LODGroup_get_size(MonoObject* self)
{
    LODGroup* group = GetRef<LODGroup>(self);
    return group != nullptr ? group->GetSize() : 0.0f;
}

void LODGroup_set_size(MonoObject* self, float size)
{
    if (LODGroup* group = GetRef<LODGroup>(self))
        group->SetSize(size);
}

int32_t LODGroup_get_lodCount(MonoObject* self)
{
    LODGroup* group = GetRef<LODGroup>(self);
    return group != nullptr ? group->GetLODCount() : 0;
}

// The mode crosses as a bare integer in both directions. Neither this call nor the setter checks
// it against a set of modes.
int32_t LODGroup_get_fadeMode(MonoObject* self)
{
    LODGroup* group = GetRef<LODGroup>(self);
    return group != nullptr ? group->GetFadeMode() : 0;
}

void LODGroup_set_fadeMode(MonoObject* self, int32_t mode)
{
    if (LODGroup* group = GetRef<LODGroup>(self))
        group->SetFadeMode(mode);
}

bool LODGroup_get_animateCrossFading(MonoObject* self)
{
    LODGroup* group = GetRef<LODGroup>(self);
    return group != nullptr && group->GetAnimateCrossFading();
}

void LODGroup_set_animateCrossFading(MonoObject* self, bool animate)
{
    if (LODGroup* group = GetRef<LODGroup>(self))
        group->SetAnimateCrossFading(animate);
}

// Takes no wrapper because the duration belongs to the global manager and is shared by the groups.
// Without a manager the answer is 0, a value the setter itself would refuse.
float LODGroup_get_crossFadeAnimationDuration()
{
    const LODGroupManager* manager = GetLODGroupManager();
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.0f;
}

void LODGroup_set_crossFadeAnimationDuration(float seconds)
{
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, just as for 0
    // and -1, and all three raise. A plain "seconds <= 0" would let NaN through.
    if (!(seconds > 0.0f))
    {
        Scripting::RaiseArgumentException("Duration must be positive.");
        return;
    }
    // The argument is checked before the manager is looked up, so a bad duration raises even when
    // there is no manager to store a good one.
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->SetCrossFadeAnimationDuration(seconds);
}

void LODGroup_RecalculateBounds(MonoObject* self)
{
    if (LODGroup* group = GetRef<LODGroup>(self))
        group->RecalculateBounds();
}

// The index is passed on unchecked; what counts as a valid level is left to the group.
void LODGroup_ForceLOD(MonoObject* self, int32_t index)
{
    if (LODGroup* group = GetRef<LODGroup>(self))
        group->ForceLOD(index);
}

// Turns an array index into a typed address inside the managed array, for reading in SetLODs and
// for writing in GetLODs. It adds no bounds check of its own, so callers keep the index below the
// array's length.
ManagedLOD* ElementOf(MonoArray* array, uintptr_t index)
{
    return reinterpret_cast<ManagedLOD*>(Scripting::GetArrayElementPtr(array, index, int(sizeof(ManagedLOD))));
}

// Builds fresh managed arrays from the group's levels: one outer array of LOD values and one
// Renderer array for each level. Changing the returned values does not alter the group; a script
// has to pass them back through SetLODs.
MonoArray* LODGroup_GetLODs(MonoObject* self)
{
    LODGroup* group = GetRef<LODGroup>(self);
    if (group == nullptr)
        return nullptr;
    MonoClass* lodClass = Scripting::FindEngineClass("LOD");
    MonoClass* rendererClass = Scripting::FindEngineClass("Renderer");
    // Both classes are needed before anything is allocated, so a failed lookup gives null and not
    // a half-filled array.
    if (lodClass == nullptr || rendererClass == nullptr)
        return nullptr;
    const dynamic_array<LOD>& lods = group->GetLODs();
    MonoArray* array = Scripting::NewArray(lodClass, lods.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < lods.size(); ++i)
    {
        const LOD& lod = lods[i];
        MonoArray* renderers = Scripting::NewArray(rendererClass, lod.renderers.size());
        // The null test in the loop condition covers a failed allocation: the level then keeps its
        // two floats and gets a null renderer list. Each stored reference is resolved to its
        // object and then to the managed wrapper, in the same slot order as the native list.
        for (size_t r = 0; renderers != nullptr && r < lod.renderers.size(); ++r)
            Scripting::SetArrayElementObject(renderers, r,
                                             Scripting::ScriptingWrapperFor(lod.renderers[r].renderer.Resolve()));
        ManagedLOD* element = ElementOf(array, i);
        element->screenRelativeHeight = lod.screenRelativeHeight;
        element->fadeTransitionWidth = lod.fadeTransitionWidth;
        // The two floats are plain values and can be assigned directly, but this field is a
        // managed reference inside an array element, so it is stored through the runtime's helper.
        Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(&element->renderers),
                                         reinterpret_cast<MonoObject*>(renderers));
    }
    return array;
}

// Reads the managed levels into a native list first and calls the group once at the end, so the
// group receives the complete list and never a partly read one.
void LODGroup_SetLODs(MonoObject* self, MonoArray* array)
{
    LODGroup* group = GetRef<LODGroup>(self);
    if (group == nullptr)
        return;
    const uintptr_t count = Scripting::GetArrayLength(array);
    dynamic_array<LOD> lods(kMemTempAlloc);
    for (uintptr_t i = 0; i < count; ++i)
    {
        const ManagedLOD* element = ElementOf(array, i);
        LOD lod(element->screenRelativeHeight, element->fadeTransitionWidth);
        const uintptr_t renderers = Scripting::GetArrayLength(element->renderers);
        for (uintptr_t r = 0; r < renderers; ++r)
        {
            MonoObject* wrapper = Scripting::GetArrayElementObject(element->renderers, r);
            // A null element still gets an entry, with identifier 0, so positions are kept:
            // renderers A, null, B become three entries, the middle one 0. GetNativePointer is
            // used here and not GetRef, because an empty slot is allowed.
            const Renderer* renderer = static_cast<const Renderer*>(Bindings::GetNativePointer(wrapper));
            LODRenderer entry;
            entry.renderer = PPtr<Renderer>::FromInstanceID(renderer != nullptr ? renderer->GetInstanceID() : 0);
            lod.renderers.push_back(entry);
        }
        lods.push_back(lod);
    }
    // Screen heights and fade widths arrive here exactly as the script gave them, since the loop
    // neither sorts nor limits them.
    group->SetLODs(lods);
}

void RegisterLODGroupBindings()
{
    // The names are relative to the class given to RegisterBindings below. Each must match the
    // managed declaration, and the function beside it must have the matching parameters, because
    // the common function type hides a mismatch from the compiler.
    const BindingEntry entries[] = {
        {"get_enabled", BindingFunction(&LODGroup_get_enabled)},
        {"set_enabled", BindingFunction(&LODGroup_set_enabled)},
        {"INTERNAL_get_localReferencePoint", BindingFunction(&LODGroup_INTERNAL_get_localReferencePoint)},
        {"INTERNAL_set_localReferencePoint", BindingFunction(&LODGroup_INTERNAL_set_localReferencePoint)},
        {"get_size", BindingFunction(&LODGroup_get_size)},
        {"set_size", BindingFunction(&LODGroup_set_size)},
        {"get_lodCount", BindingFunction(&LODGroup_get_lodCount)},
        {"get_fadeMode", BindingFunction(&LODGroup_get_fadeMode)},
        {"set_fadeMode", BindingFunction(&LODGroup_set_fadeMode)},
        {"get_animateCrossFading", BindingFunction(&LODGroup_get_animateCrossFading)},
        {"set_animateCrossFading", BindingFunction(&LODGroup_set_animateCrossFading)},
        {"get_crossFadeAnimationDuration", BindingFunction(&LODGroup_get_crossFadeAnimationDuration)},
        {"set_crossFadeAnimationDuration", BindingFunction(&LODGroup_set_crossFadeAnimationDuration)},
        {"RecalculateBounds", BindingFunction(&LODGroup_RecalculateBounds)},
        {"ForceLOD", BindingFunction(&LODGroup_ForceLOD)},
        {"GetLODs", BindingFunction(&LODGroup_GetLODs)},
        {"SetLODs", BindingFunction(&LODGroup_SetLODs)},
    };
    RegisterBindings("OrvexEngine.LODGroup", entries);
}

// Constructing this static object files the registration function under the LODGroup call group;
// the calls themselves are bound when that function runs.
const CoreInternalCallRegistration s_LODGroup(kCallsLODGroup, RegisterLODGroupBindings);
} // namespace
