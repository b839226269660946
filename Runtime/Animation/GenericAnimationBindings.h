#pragma once

// The animation module's object in the object model's animation slot, at its
// least: the registry of the bindings classes make for their own animated
// properties (blend-shape weights, renderer materials, the behaviour's
// enabled flag, lights, rect transforms, line widths, ...). A curve of such a
// class binds through the first registration of the class, or of its nearest
// base that has one, whose binding accepts the curve's attribute. Each
// binding kind has one binding: a second one for a kind already taken is
// refused with an error naming both classes.
//
// Threading: main thread. The registry keeps the bindings by pointer; their
// classes own them and unregister them before they free them.

#include <cstdint>
#include <vector>

#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"

class GenericAnimationBindingRegistry : public AnimationModuleInterface
{
public:
    void RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind,
                                AnimationBinding* binding) override;
    void UnregisterGenericBinding(AnimationBinding* binding) override;
    // The skinned meshes' view of the Animators (AnimatorSkinning.cpp).
    bool GetSkeletonBoneIndices(Object& animator, const uint32_t* boneIDs, int32_t count, uint16_t* nodes) override;
    JobFence* GetAnimatorJobFence(Object& animator) override;

    struct Match
    {
        int32_t bindingKind = 0;
        const AnimationBinding* binding = nullptr;
        uint32_t attribute = 0;
    };
    // The binding of a float curve's attribute on an object of `type`; false
    // when no registered binding of the class or its bases accepts it.
    bool FindFloatBinding(const RuntimeTypeRecord& type, const char* attribute, Match& match) const;
    const std::vector<ClassAnimationBinding>& GetRegistrations() const { return m_Registrations; }
    void Clear() { m_Registrations.clear(); }

private:
    std::vector<ClassAnimationBinding> m_Registrations;
};

GenericAnimationBindingRegistry& GetGenericAnimationBindingRegistry();
// Puts the registry in the animation slot with every class binding made so
// far; the uninstall empties the slot and the registry.
void InstallGenericAnimationBindings();
void UninstallGenericAnimationBindings();
