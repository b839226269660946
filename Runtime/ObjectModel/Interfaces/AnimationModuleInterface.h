#pragma once

// The animation module as the object model sees it: an interface object that
// the module installs while it is loaded (null otherwise). Classes whose
// properties can be animated make their bindings during class
// initialisation; the module takes them then, or from the class binding
// list when it is installed later. Skinned meshes without bone transforms
// find their bones in an Animator's skeleton through it.
//
// Threading: installed and used on the main thread during start-up and
// shut-down.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
// The slot that holds the installed interface.
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class AnimationBinding;
class Object;
struct JobFence;
struct RuntimeTypeRecord;

class AnimationModuleInterface
{
public:
    virtual ~AnimationModuleInterface() {}
    // Registers the binding of a class's generic properties under a binding
    // kind. The binding belongs to the class and stays alive until the
    // class's clean-up.
    virtual void RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind,
                                        AnimationBinding* binding) = 0;
    // The class's clean-up is about to free the binding.
    virtual void UnregisterGenericBinding(AnimationBinding*) {}
    // The avatar-skeleton node of each bone path identifier of a skinned mesh
    // whose bones come from `animator`'s skeleton, as 16-bit indices into
    // `nodes`: false when the Animator keeps its transform hierarchy, has no
    // avatar skeleton, or an identifier is not found (that one logged, the
    // entries after it unwritten). Default: false.
    virtual bool GetSkeletonBoneIndices(Object& /*animator*/, const uint32_t* /*boneIDs*/, int32_t /*count*/,
                                        uint16_t* /*nodes*/)
    {
        return false;
    }
    // The fence the Animator's pose is written behind, which a skinned
    // mesh's job waits; null (the default) when there is none.
    virtual JobFence* GetAnimatorJobFence(Object& /*animator*/) { return nullptr; }
};

// Every class binding made and not yet released, in the order made. Classes
// start before the animation module installs its object: the module
// registers what it finds here when it is installed.
struct ClassAnimationBinding
{
    const RuntimeTypeRecord* type;
    int32_t bindingKind;
    AnimationBinding* binding;
};
const std::vector<ClassAnimationBinding>& GetClassAnimationBindings();
void AddClassAnimationBinding(const RuntimeTypeRecord& type, int32_t bindingKind, AnimationBinding* binding);
void RemoveClassAnimationBinding(AnimationBinding* binding);

// A class's binding object in `slot`: made (label Animation) when the slot
// is empty, kept in the class binding list and registered under the class's
// type and kind with the animation module when one is installed; released,
// unregistered and the slot emptied at the class's clean-up.
template<class Binding, class... Arguments>
void RegisterClassAnimationBinding(Binding*& slot, const RuntimeTypeRecord& type, int32_t bindingKind,
                                   Arguments... arguments)
{
    if (slot != nullptr)
        return;
    slot = ORVEX_NEW(Binding, kMemAnimation, arguments...);
    AddClassAnimationBinding(type, bindingKind, slot);
    if (AnimationModuleInterface* animation = GetAnimationModuleInterface())
        animation->RegisterGenericBinding(type, bindingKind, slot);
}
template<class Binding>
void ReleaseClassAnimationBinding(Binding*& slot)
{
    if (slot == nullptr)
        return;
    RemoveClassAnimationBinding(slot);
    if (AnimationModuleInterface* animation = GetAnimationModuleInterface())
        animation->UnregisterGenericBinding(slot);
    ORVEX_DELETE(slot, kMemAnimation);
    slot = nullptr;
}
